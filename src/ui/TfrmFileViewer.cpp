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
#include <algorithm>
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

namespace {

// The whole file is read (mapped where the system can) before the window
// shows, so the check and the reader see the same bytes. A null picture
// with error set when it cannot be read or decoded.
QImage ReadPicture(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = OpenError(path, file);
        return {};
    }
    QByteArray data;
    if (uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    } else {
        data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error = QStringLiteral("Unable to read %1: %2").arg(path, file.errorString());
            return {};
        }
    }
    const QString name = QFileInfo(path).fileName();
    if (!ImageDataComplete(std::string_view(data.constData(), static_cast<size_t>(data.size())))) {
        error = QStringLiteral("%1: the file ends before its picture does (it is truncated or "
                               "damaged).")
                    .arg(name);
        return {};
    }
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, ReaderFormat(path));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("%1: %2").arg(name, reader.errorString());
    }
    // The mapping goes with the file: the picture keeps no pointer into it.
    image.detach();
    return image;
}

} // namespace

bool TfrmFileViewer::LoadImage(const QString& path, QString& error) {
    const QImage image = ReadPicture(path, error);
    if (image.isNull()) {
        return false;
    }
    path_ = path;
    ShowPicture(image);
    ShowTitle();
    return true;
}

void TfrmFileViewer::ShowPicture(const QImage& image) {
    if (Image == nullptr) {
        Image = new QLabel(this);
        Image->setObjectName(QStringLiteral("Image"));
        Image->installEventFilter(this);
        ImageBox = new QScrollArea(this);
        ImageBox->setObjectName(QStringLiteral("ImageBox"));
        ImageBox->setFrameShape(QFrame::NoFrame);
        ImageBox->setFocusPolicy(Qt::NoFocus);
        ImageBox->setAlignment(Qt::AlignCenter);
        ImageBox->setWidget(Image);
        ImageBox->viewport()->installEventFilter(this);
        layout()->addWidget(ImageBox);
    }
    picture_ = image;
    zoom_ = 1.0;
    Image->setPixmap(QPixmap::fromImage(image));
    Image->resize(image.size());
    FitWindowToPicture();
}

// Sized to the picture and centred, or maximised with scroll bars when the
// picture is larger than the screen.
void TfrmFileViewer::FitWindowToPicture() {
    const QRect screen = ScreenArea(this);
    scrollable_ = picture_.width() > screen.width() || picture_.height() > screen.height();
    if (scrollable_) {
        setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        ImageBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        ImageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        ImageBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ImageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setFixedSize(picture_.size());
        if (isVisible()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen.center());
            move(frame.topLeft());
        }
    }
}

void TfrmFileViewer::SetPictures(QStringList pictures, int index, TUserPrompts* prompts) {
    pictures_ = std::move(pictures);
    index_ = std::clamp(index, 0, std::max(PictureCount() - 1, 0));
    prompts_ = prompts;
    ShowTitle();
}

bool TfrmFileViewer::StepPicture(int delta) {
    const int next = index_ + delta;
    if (Image == nullptr || next < 0 || next >= PictureCount()) {
        return false;
    }
    QString error;
    const QImage image = ReadPicture(pictures_[next], error);
    if (image.isNull()) {
        if (prompts_ != nullptr) {
            prompts_->ShowError(this, error);
        }
        return false;
    }
    index_ = next;
    path_ = pictures_[next];
    ShowPicture(image);
    ShowTitle();
    return true;
}

// "Viewing holiday.jpg", and its place when there are pictures to step
// through: "Viewing holiday.jpg (3 of 12)".
void TfrmFileViewer::ShowTitle() {
    QString title = QStringLiteral("Viewing ") + QFileInfo(path_).fileName();
    if (PictureCount() > 1) {
        title += QStringLiteral(" (%1 of %2)").arg(index_ + 1).arg(PictureCount());
    }
    setWindowTitle(title);
}

void TfrmFileViewer::ZoomBy(double factor) {
    if (Image == nullptr) {
        return;
    }
    zoom_ = std::clamp(zoom_ * factor, kLeastZoom, kMostZoom);
    ApplyZoom();
}

// The whole picture in the window as it is now, larger or smaller.
void TfrmFileViewer::ZoomToFit() {
    if (Image == nullptr || picture_.isNull()) {
        return;
    }
    const QSize room = ImageBox->size();
    zoom_ = std::clamp(std::min(double(room.width()) / picture_.width(),
                                double(room.height()) / picture_.height()),
                       kLeastZoom, kMostZoom);
    ApplyZoom();
}

// A zoomed picture may be larger than its window: the window can then be
// sized by the user and scrolled, as a picture larger than the screen is.
void TfrmFileViewer::ApplyZoom() {
    const QSize size = (QSizeF(picture_.size()) * zoom_).toSize().expandedTo(QSize(1, 1));
    Image->setPixmap(
        QPixmap::fromImage(picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    Image->resize(size);
    if (!scrollable_) {
        scrollable_ = true;
        const QSize now = this->size();
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(now);
        ImageBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        ImageBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

bool TfrmFileViewer::LoadText(const QString& path, qint64 limit, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = OpenError(path, file);
        return false;
    }
    const qint64 fileSize = file.size();
    const QByteArray bytes = file.read(std::max<qint64>(limit, 0));
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Unable to read %1: %2").arg(path, file.errorString());
        return false;
    }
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
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    resize(kClientWidth, kClientHeight);
    setFocusProxy(Memo);
    Memo->installEventFilter(this);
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

void TfrmFileViewer::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (ctrl && (key == Qt::Key_Right || key == Qt::Key_Left)) {
        StepPicture(key == Qt::Key_Right ? 1 : -1);
        return;
    }
    switch (key) {
    case Qt::Key_N:
        StepPicture(1);
        break;
    case Qt::Key_P:
        StepPicture(-1);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // "+" without Shift on most keyboards
        ZoomBy(kZoomStep);
        break;
    case Qt::Key_Minus:
        ZoomBy(1 / kZoomStep);
        break;
    case Qt::Key_0:
        ZoomToFit();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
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
    FormKeyDown(event->key(), event->modifiers());
    event->accept();
}

// The read-only text box moves its view with the arrow and Page keys but
// has no caret to take to either end; these do it.
bool TfrmFileViewer::MemoKeyDown(const QKeyEvent& key) {
    if (!key.modifiers().testFlag(Qt::ControlModifier) ||
        (key.key() != Qt::Key_Home && key.key() != Qt::Key_End)) {
        return false;
    }
    const bool start = key.key() == Qt::Key_Home;
    Memo->moveCursor(start ? QTextCursor::Start : QTextCursor::End);
    QScrollBar* bar = Memo->verticalScrollBar();
    bar->setValue(start ? bar->minimum() : bar->maximum());
    return true;
}

void TfrmFileViewer::mousePressEvent(QMouseEvent* event) {
    if (Memo == nullptr) {
        FormMouseDown(event->button());
    }
    QWidget::mousePressEvent(event);
}

bool TfrmFileViewer::eventFilter(QObject* watched, QEvent* event) {
    if (Memo != nullptr && watched == Memo && event->type() == QEvent::KeyPress &&
        MemoKeyDown(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    if (ImageBox != nullptr && (watched == Image || watched == ImageBox->viewport())) {
        if (event->type() == QEvent::MouseButtonPress) {
            FormMouseDown(static_cast<QMouseEvent*>(event)->button());
            return true;
        }
        if (event->type() == QEvent::Wheel) {
            // Notches of the wheel, not pixels: a step is 120 eighths of a degree.
            const int steps = -static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            FormMouseWheel(steps);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

TfrmFileViewer* OpenViewer(const QString& path, TDownloadFileKind kind, TUserPrompts& prompts,
                           qint64 textLimit, const QStringList& pictures, int index) {
    auto* viewer = new TfrmFileViewer;
    viewer->setWindowTitle(QStringLiteral("Viewing ") + QFileInfo(path).fileName());
    QString error;
    const bool loaded = kind == dfkImage ? viewer->LoadImage(path, error)
                                         : viewer->LoadText(path, textLimit, error);
    if (!loaded) {
        delete viewer;
        prompts.ShowError(nullptr, error);
        return nullptr;
    }
    if (!pictures.isEmpty()) {
        viewer->SetPictures(pictures, index, &prompts);
    }
    viewer->show();
    if (!viewer->Scrollable()) {
        // Centred with its frame, which the desktop adds on showing.
        QRect frame = viewer->frameGeometry();
        frame.moveCenter(ScreenArea(viewer).center());
        viewer->move(frame.topLeft());
    }
    viewer->activateWindow();
    viewer->setFocus();
    return viewer;
}

} // namespace

TfrmFileViewer* OpenFileViewer(const QString& path, TDownloadFileKind kind, TUserPrompts& prompts,
                               qint64 textLimit) {
    return OpenViewer(path, kind, prompts, textLimit, {}, 0);
}

TfrmFileViewer* OpenImageViewer(const QStringList& pictures, int index, TUserPrompts& prompts) {
    if (index < 0 || index >= pictures.size()) {
        return nullptr;
    }
    return OpenViewer(pictures[index], dfkImage, prompts, TfrmFileViewer::kTextLimit, pictures,
                      index);
}
