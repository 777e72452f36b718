#include "ui/AppImages.h"

#include <QGuiApplication>
#include <QStringList>

// The resources live in a static library: nothing else refers to them, so the
// linker would drop them unless they are registered explicitly.
static void EnsureImageResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registered;
}

namespace {

// File names in image-index order; the resource holds one file per size,
// each with a twin NAME@2x.png that QIcon takes on a high-DPI screen.
const QStringList& ImageNames() {
    static const QStringList names = {"00-fetch-headers", "01-decode",           "02-binary",
                                      "03-servers",       "04-search",           "05-about",
                                      "06-stop",          "07-browse-downloads", "08-newsgroup"};
    return names;
}

// The picture and its double-size twin ("x.png", "x@2x.png"). Both are added
// by hand: QIcon looks for the twin only when the screen it starts on is a
// 2x one, and a window may move to such a screen later.
QIcon LoadIcon(const QString& path) {
    QIcon icon(path);
    QString twin = path;
    twin.insert(twin.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    icon.addFile(twin);
    return icon;
}

TImageList LoadImageList(const QString& folder, int size) {
    EnsureImageResources();
    TImageList images(QSize(size, size));
    for (const QString& name : ImageNames()) {
        images.Add(LoadIcon(QStringLiteral(":/icons/%1/%2.png").arg(folder, name)));
    }
    return images;
}

QPixmap LoadPixmap(const QString& name) {
    EnsureImageResources();
    return QPixmap(QStringLiteral(":/icons/") + name);
}

// A 32 x 32 picture at the screen's pixel ratio (its @2x twin where that is 2).
QPixmap LoadSharpPixmap(const QString& name) {
    EnsureImageResources();
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return LoadIcon(QStringLiteral(":/icons/") + name).pixmap(QSize(32, 32), ratio);
}

} // namespace

TImageList LargeImages() {
    return LoadImageList(QStringLiteral("large"), 32);
}

TImageList SmallImages() {
    return LoadImageList(QStringLiteral("small"), 16);
}

TImageList FileTypeImages() {
    EnsureImageResources();
    static const char* const names[] = {"00-other", "01-text",  "02-archive",    "03-image",
                                        "04-sound", "05-movie", "06-realplayer", "07-executable"};
    TImageList images(QSize(16, 16));
    for (const char* name : names) {
        images.Add(QPixmap(QStringLiteral(":/icons/types/%1.png").arg(QLatin1String(name))));
    }
    return images;
}

QPixmap WarningImage() {
    return LoadSharpPixmap(QStringLiteral("warning.png"));
}

QPixmap ApplicationImage() {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return ApplicationIcon().pixmap(QSize(32, 32), ratio);
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const char* name : {"newspaper16.png", "newspaper32.png", "newspaper64.png"}) {
        icon.addPixmap(LoadPixmap(QString::fromLatin1(name)));
    }
    return icon;
}

QPixmap DownloadImage() {
    return LoadSharpPixmap(QStringLiteral("download.png"));
}
