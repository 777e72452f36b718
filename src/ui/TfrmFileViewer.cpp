/*
 * Loads one file into a window of its own, as a picture or as text, and shows it only once loading
 * has succeeded. OpenFileViewer creates the empty viewer and calls LoadImage or LoadText; then it
 * either deletes the viewer and reports the error, or shows and focuses it. The loaders add their
 * child widgets after the file has been read and decoded, so whether ImageBox or Memo is set tells
 * the event handlers which kind of view they serve. Keys, wheel turns and clicks on a picture end
 * in ScrollBy or close().
 */
#include "ui/TfrmFileViewer.h"

#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "ui/TUserPrompts.h"
#include "util/ImageCompleteness.h"
#include "util/Utils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <string_view>

namespace {

// The reader is chosen by the extension, as the file's name promises;
// Qt still looks at the content when that reader cannot read it.
QByteArray ReaderFormat(const QString& path) {
    // suffix() takes what follows the last dot: "a.b.PNG" gives "png" and "photo.JPG" gives
    // "jpeg". A name without a dot gives an empty format, which leaves the choice to the content.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QStringLiteral("jpg")) {
        return QByteArrayLiteral("jpeg");
    }
    return extension.toLatin1();
}

// Text files come in UTF-8 or in a single-byte code page; the second is
// shown byte for byte. A text cut at the size cap may end inside a UTF-8
// sequence, which does not make it any less UTF-8.
QString DecodeText(const QByteArray& bytes, bool cut) {
    // A UTF-8 character has at most four bytes, so a cut leaves at most three bytes of one. The
    // euro sign (E2 82 AC) cut after 82 fails with drop 0 and 1 and passes with drop 2. An uncut
    // text gets only the try with drop 0.
    for (qsizetype drop = 0; drop <= (cut ? 3 : 0) && drop <= bytes.size(); ++drop) {
        const QByteArrayView view(bytes.constData(), bytes.size() - drop);
        if (view.isValidUtf8()) {
            return QString::fromUtf8(view);
        }
    }
    // Latin-1 gives every byte a character, so this last resort cannot fail; it takes all the
    // bytes, with none dropped.
    return QString::fromLatin1(bytes);
}

QString OpenError(const QString& path, const QFile& file) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path stays as it
    // is.
    return QStringLiteral("Unable to open %1: %2").arg(path, file.errorString());
}

QRect ScreenArea(const QWidget* window) {
    // The available area leaves out taskbars and docks. The fixed rectangle serves only when there
    // is no screen at all.
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

} // namespace

// close() also destroys the viewer, so a pointer to it must not be used after that. An open viewer
// does not keep the application running once the other windows are closed.
TfrmFileViewer::TfrmFileViewer()
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmFileViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(ApplicationIcon());
    setFont(FormFont());
    setFocusPolicy(Qt::StrongFocus);
    resize(kClientWidth, kClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

bool TfrmFileViewer::LoadImage(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = OpenError(path, file);
        return false;
    }
    // The whole file is read (mapped where the system can) before the
    // window shows, so the check and the reader see the same bytes.
    QByteArray data;
    // An empty file cannot be mapped and takes the readAll path. fromRawData copies nothing: data
    // borrows the mapping, which lasts as long as file, so file must stay declared before data,
    // buffer and reader.
    if (uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    } else {
        // readAll returns no bytes both for an empty file and for a failure; only error() tells
        // them apart.
        data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = QStringLiteral("Unable to read %1: %2").arg(path, file.errorString());
            return false;
        }
    }
    const QString name = QFileInfo(path).fileName();
    if (!ImageDataComplete(std::string_view(data.constData(), static_cast<size_t>(data.size())))) {
        error = QStringLiteral("%1: the file ends before its picture does (it is truncated or "
                               "damaged).")
                    .arg(name);
        return false;
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, ReaderFormat(path));
    // The orientation stored in the picture is applied while reading, so the width and height used
    // below are those of the turned picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("%1: %2").arg(name, reader.errorString());
        return false;
    }

    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setPixmap(QPixmap::fromImage(image));
    Image->resize(image.size());
    // Clicks and wheel turns go to the child under the mouse, not to the window. Both the label
    // and the viewport around it are watched, so they act the same everywhere.
    Image->installEventFilter(this);
    ImageBox = new QScrollArea(this);
    ImageBox->setObjectName(QStringLiteral("ImageBox"));
    ImageBox->setFrameShape(QFrame::NoFrame);
    // The scroll area must not take the focus, or the arrow keys would go to it and not to
    // keyPressEvent.
    ImageBox->setFocusPolicy(Qt::NoFocus);
    ImageBox->setWidget(Image);
    ImageBox->viewport()->installEventFilter(this);
    layout()->addWidget(ImageBox);

    const QRect screen = ScreenArea(this);
    // One side too large is enough: on an available area of 1920 x 1040 a picture of 2000 x 500
    // scrolls, while one of exactly 1920 x 1040 does not.
    scrollable_ = image.width() > screen.width() || image.height() > screen.height();
    if (scrollable_) {
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
        ImageBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        ImageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWindowState(Qt::WindowMaximized);
    } else {
        ImageBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ImageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The client area is exactly the picture, so nothing is hidden although the scroll bars
        // are off.
        setFixedSize(image.size());
    }
    return true;
}

bool TfrmFileViewer::LoadText(const QString& path, qint64 limit, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = OpenError(path, file);
        return false;
    }
    const qint64 fileSize = file.size();
    // A limit of 0 or less reads nothing; a file that is not empty then shows only the note below.
    const QByteArray bytes = file.read(std::max<qint64>(limit, 0));
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Unable to read %1: %2").arg(path, file.errorString());
        return false;
    }
    // With the limit at 16 MiB, a file of 20 MiB returns 16 MiB and counts as cut; one of exactly
    // 16 MiB does not.
    const bool cut = fileSize > bytes.size();
    QString text = DecodeText(bytes, cut);
    if (cut) {
        // A file of gigabytes would not fit in a text box, let alone in memory.
        text += QStringLiteral("\n\n[The file holds %1; only the first %2 are shown.]")
                    .arg(QString::fromStdString(FormatSize(fileSize)),
                         QString::fromStdString(FormatSize(bytes.size())));
    }

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setReadOnly(true);
    Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setPlainText(text);
    layout()->addWidget(Memo);
    // A text view can be resized; it keeps the designed size to start with.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    // Changing a window flag hides a window that is already showing, so the loaders must run
    // before show().
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    resize(kClientWidth, kClientHeight);
    // The setFocus() in OpenFileViewer thereby reaches the text box.
    setFocusProxy(Memo);
    return true;
}

void TfrmFileViewer::ScrollBy(int dx, int dy) {
    if (!scrollable_ || ImageBox == nullptr) {
        return;
    }
    // The scroll bars keep their values within their range.
    ImageBox->horizontalScrollBar()->setValue(ImageBox->horizontalScrollBar()->value() + dx);
    ImageBox->verticalScrollBar()->setValue(ImageBox->verticalScrollBar()->value() + dy);
}

void TfrmFileViewer::FormKeyDown(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // The deletion that follows close() waits for the event loop, so the handlers that called
        // this may still finish.
        close();
        break;
    case Qt::Key_Down:
        ScrollBy(0, kScrollStep);
        break;
    case Qt::Key_Up:
        ScrollBy(0, -kScrollStep);
        break;
    case Qt::Key_Right:
        ScrollBy(kScrollStep, 0);
        break;
    case Qt::Key_Left:
        ScrollBy(-kScrollStep, 0);
        break;
    case Qt::Key_PageDown:
        ScrollBy(0, kPageStep);
        break;
    case Qt::Key_PageUp:
        ScrollBy(0, -kPageStep);
        break;
    default:
        break;
    }
}

void TfrmFileViewer::FormMouseWheel(int steps) {
    ScrollBy(0, steps * kScrollStep);
}

void TfrmFileViewer::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::RightButton) {
        close();
    }
}

void TfrmFileViewer::keyPressEvent(QKeyEvent* event) {
    // A text view's keys belong to its text box; those it leaves (Escape)
    // do nothing here.
    if (Memo != nullptr) {
        event->ignore();
        return;
    }
    FormKeyDown(event->key());
    event->accept();
}

void TfrmFileViewer::mousePressEvent(QMouseEvent* event) {
    if (Memo == nullptr) {
        FormMouseDown(event->button());
    }
    QWidget::mousePressEvent(event);
}

bool TfrmFileViewer::eventFilter(QObject* watched, QEvent* event) {
    if (ImageBox != nullptr && (watched == Image || watched == ImageBox->viewport())) {
        if (event->type() == QEvent::MouseButtonPress) {
            FormMouseDown(static_cast<QMouseEvent*>(event)->button());
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            // Notches of the wheel, not pixels: a step is 120 eighths of a degree.
            const int steps = -static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            // Turning towards the user gives a negative delta: -240 becomes 2 steps, which scroll
            // 70 pixels down.
            FormMouseWheel(steps);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TfrmFileViewer* OpenFileViewer(const QString& path, TDownloadFileKind kind, TUserPrompts& prompts,
                               qint64 textLimit) {
    auto* viewer = new TfrmFileViewer;
    viewer->setWindowTitle(QStringLiteral("Viewing ") + QFileInfo(path).fileName());
    QString error;
    // Every kind other than dfkImage is read as text; textLimit has no effect on a picture.
    const bool loaded = kind == dfkImage ? viewer->LoadImage(path, error)
                                         : viewer->LoadText(path, textLimit, error);
    if (!loaded) {
        // A viewer that was never shown gets no close event, so it is deleted by hand. The error
        // text is a separate string and outlives it.
        delete viewer;
        prompts.ShowError(nullptr, error);
        return nullptr;
    }
    viewer->show();
    if (!viewer->Scrollable()) {
        // Centred with its frame, which the desktop adds on showing.
        QRect frame = viewer->frameGeometry();
        // A frame of 400 x 300 on an area of 1920 x 1040 gets its top left corner at (760, 370). A
        // maximised window already fills the area and is left alone.
        frame.moveCenter(ScreenArea(viewer).center());
        viewer->move(frame.topLeft());
    }
    viewer->activateWindow();
    viewer->setFocus();
    return viewer;
}
