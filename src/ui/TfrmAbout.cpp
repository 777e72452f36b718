/*
 * Builds a fixed-size box of labels in steps that depend on each other. CreateControls places the
 * controls at their designed positions, some with placeholder wording; FormCreate fills in the
 * values and sizes the labels; FitToFont then moves them apart and sets the final size. The home
 * page is a plain label whose mouse events pass through eventFilter, which hands a click on to the
 * prompts object to open.
 */
#include "ui/TfrmAbout.h"

#include "ui/AppImages.h"
#include "ui/FormFont.h"
#include "util/AppConstants.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {

constexpr int kClientWidth = 302;
constexpr int kClientHeight = 179;

// The labels carry their wording with a "%s" where the value goes.
QString FormatLabel(const QString& format, const QString& value) {
    // replace() works in place, so it needs a copy; every "%s" in the format is filled.
    QString text = format;
    return text.replace(QStringLiteral("%s"), value);
}

} // namespace

TfrmAbout::TfrmAbout(const QString& homePage, TUserPrompts& prompts, QWidget* owner,
                     const cAppPaths* paths)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      prompts_(prompts) {
    setWindowTitle(QStringLiteral("About..."));
    setFont(FormFont());
    setFixedSize(kClientWidth, kClientHeight);
    CreateControls();
    FormCreate(homePage, paths);
    // Comes after FormCreate, because FitToFont may have enlarged the box and centring needs the
    // final size. The available geometry leaves out taskbars and the like.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmAbout::CreateControls() {
    auto makeLabel = [this](const char* name, const QString& text, int left, int top) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->move(left, top);
        return label;
    };
    Image1 = makeLabel("Image1", QString(), 8, 8);
    Image1->setFixedSize(32, 32);
    Image1->setPixmap(ApplicationImage());
    lblTitle = makeLabel("lblTitle", QStringLiteral("Title"), 48, 8);
    lblTitle->setFont(HeadingFont());
    lblVersion = makeLabel("lblVersion", QStringLiteral("Version %s"), 48, 24);
    Label1 = makeLabel("Label1", QStringLiteral("A newsreader for Usenet binaries."), 48, 40);
    lblReleaseDate = makeLabel("lblReleaseDate", QStringLiteral("Release date: %s"), 8, 56);

    lblPaths = makeLabel("lblPaths", QString(), 8, 80);
    // Lets the user mark a path with the mouse and copy it.
    lblPaths->setTextInteractionFlags(Qt::TextSelectableByMouse);

    lblHomePage = makeLabel("lblHomePage", QString(), 8, 120);
    QFont linkFont = lblHomePage->font();
    linkFont.setUnderline(true);
    lblHomePage->setFont(linkFont);
    QPalette linkPalette = lblHomePage->palette();
    // A label draws its plain text in the WindowText colour.
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    lblHomePage->setPalette(linkPalette);
    lblHomePage->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the dialog watches the label's events itself.
    lblHomePage->installEventFilter(this);

    Button2 = new QPushButton(QStringLiteral("&Close"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // A first position only: FitToFont places the button again once the text sizes are known.
    Button2->setGeometry((kClientWidth - 73) / 2, kClientHeight - 23 - 8, 73, 23);
    Button2->setDefault(true);
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::FormCreate(const QString& homePage, const cAppPaths* paths) {
    lblTitle->setText(QString::fromUtf8(hz::kApplicationTitle));
    // The label's own text serves as the format, so this works once per dialog: afterwards the
    // "%s" is gone.
    lblVersion->setText(
        FormatLabel(lblVersion->text(), QString::fromUtf8(hz::kApplicationVersion)));
    lblReleaseDate->setText(
        FormatLabel(lblReleaseDate->text(), QString::fromUtf8(hz::kReleaseDate)));
    lblHomePage->setText(homePage);
    if (paths) {
        auto line = [](const char* what, const std::string& path) {
            return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                                QString::fromStdString(path));
        };
        lblPaths->setText(
            QStringList{paths->Portable ? QStringLiteral("Portable: kept beside the program")
                                        : QStringLiteral("Installed: kept in your own folders"),
                        line("Store", paths->WorkFolder), line("Options", paths->OptionsINIFile),
                        line("Downloads", paths->DecodeFolder)}
                .join(QLatin1Char('\n')));
    }
    // Has to be set before FitToFont, which asks for this flag to choose the layout.
    lblPaths->setVisible(paths != nullptr);
    // No layout manages these labels, so they keep their old size after a text change until told
    // to adjust. FitToFont relies on the new geometry.
    for (QLabel* label : {lblTitle, lblVersion, Label1, lblReleaseDate, lblPaths, lblHomePage}) {
        label->adjustSize();
    }
    FitToFont();
}

// The design places the lines 16 pixels apart for an 8-point font; with the
// desktop's font each line goes below the one before it, and the box grows
// to hold them (never below its designed size).
void TfrmAbout::FitToFont() {
    // top is the first free pixel row. A title at 8 that is 20 high ends at row 27, so top becomes
    // 28 and the version line moves from 24 to 28; a title 16 high leaves it at 24.
    int top = lblTitle->y();
    for (QLabel* label : {lblTitle, lblVersion, Label1}) {
        label->move(label->x(), std::max(label->y(), top));
        top = label->geometry().bottom() + 1;
    }
    lblReleaseDate->move(lblReleaseDate->x(), std::max(lblReleaseDate->y(), top));
    constexpr int kGapBeforeLink = 48;
    // For a box without paths. A date line at 56 that is 16 high ends at row 71, giving 119, so
    // the designed 120 still wins below; a taller line pushes the link down.
    int linkTop = lblReleaseDate->geometry().bottom() + kGapBeforeLink;
    // The dialog is not on screen yet, so isVisible() would be false even with paths;
    // isVisibleTo() tells whether the label would show along with it.
    if (lblPaths->isVisibleTo(this)) {
        constexpr int kGap = 12;
        lblPaths->move(lblPaths->x(), lblReleaseDate->geometry().bottom() + kGap);
        linkTop = lblPaths->geometry().bottom() + kGap;
    }
    lblHomePage->move(lblHomePage->x(), std::max(lblHomePage->y(), linkTop));
    int width = kClientWidth;
    for (QLabel* label : {lblTitle, lblVersion, Label1, lblReleaseDate, lblPaths, lblHomePage}) {
        // right() is the last pixel inside the label, hence the 1; the 8 is the margin. A long
        // path or address widens the box this way.
        width = std::max(width, label->geometry().right() + 1 + 8);
    }
    // Takes the larger of each dimension, so a big font enlarges the button but a small one leaves
    // it at 73 by 23.
    const QSize button = QSize(73, 23).expandedTo(Button2->sizeHint());
    // Adds 15 pixels above the button and 8 below. A link at 120 that is 13 high gives 133 + 15 +
    // 23 + 8 = 179, just the designed height.
    const int height =
        std::max(kClientHeight, lblHomePage->geometry().bottom() + 1 + 15 + button.height() + 8);
    setFixedSize(width, height);
    Button2->setGeometry((width - button.width()) / 2, height - button.height() - 8, button.width(),
                         button.height());
}

void TfrmAbout::lblHomePageClick() {
    // fromUserInput supplies a scheme when the address was given without one.
    prompts_.OpenUrl(QUrl::fromUserInput(lblHomePage->text()));
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // The label gets the release even if the pointer was dragged off it after the press, so the
    // position is checked: letting go outside cancels the click.
    if (watched == lblHomePage && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        lblHomePage->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        lblHomePageClick();
        // True ends the event here, so the label does not handle it too.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
