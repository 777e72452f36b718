// 10,000 files in the download folder: the browser opens on them (read the
// folder, sort, show), sorts by each column and takes 200 decoded files one
// by one, as downloads hand them over. The peer lists the same folder with
// QDir, once per sort order.
#include "ui/TDownloadListModel.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmDownloadBrowser.h"
#include "util/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <cstdio>
#include <random>
#include <sys/time.h>

namespace {

constexpr int kFiles = 10000;
// These files start outside the download folder and are moved in while the browser is open.
constexpr int kArrivals = 200;

// Mixed case and the empty entry give the sorts extensions that differ only in case, and names
// with none.
const char* const kExtensions[] = {".jpg", ".JPG", ".png", ".avi", ".mp3",  ".zip",
                                   ".rar", ".nfo", ".txt", ".exe", ".par2", ""};

// A file of the given size and age without writing its bytes.
bool MakeFile(const QString& path, qint64 size, time_t modified) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        return false;
    }
    file.close();
    // The times are set last, since resizing a file stamps it with the current time.
    const timeval times[2] = {{modified, 0}, {modified, 0}};
    return ::utimes(QFile::encodeName(path).constData(), times) == 0;
}

double Seconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Declared before the browser, so the folder is removed only after the browser is gone.
    QTemporaryDir home;
    const cAppPaths paths = cAppPaths::FromAppFolder(home.path().toStdString() + "/");
    CreateWorkingFolders(paths);
    const QString folder = QString::fromStdString(paths.DecodeFolder);
    // A fixed seed repeats the same draws in every run.
    std::mt19937 random(11);
    for (int i = 0; i < kFiles + kArrivals; ++i) {
        // The index keeps names unique even when case is ignored, so no file replaces another.
        const QString name =
            QStringLiteral("%1 holiday %2%3")
                .arg(random() % 2 ? "Beach" : "beach")
                .arg(i)
                .arg(QLatin1String(kExtensions[random() % std::size(kExtensions)]));
        // Indexes 0 to 9999 go to the download folder, 10000 to 10199 to its parent. The folder is
        // joined without a separator, so its path must end in a slash.
        const QString path = (i < kFiles ? folder : home.path() + "/") + name;
        if (!MakeFile(path, static_cast<qint64>(random() % 50000000),
                      1700000000 + random() % 50000000)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
    }

    QElapsedTimer timer;
    timer.start();
    TfrmDownloadBrowser browser(paths, DefaultUserPrompts());
    browser.resize(700, 600);
    browser.show();
    auto* list = browser.findChild<QTreeView*>("ListView");
    // No event loop runs here, so repaint() draws at once and brings the painting into the
    // measured time.
    list->viewport()->repaint();
    const double open = Seconds(timer);
    std::printf("open on %d files (read, sort, show): %.3f s\n", browser.ListModel().rowCount(),
                open);

    double sorts = 0;
    for (int column = 0; column < TDownloadListModel::colCount; ++column) {
        timer.restart();
        browser.ListViewColumnClick(column);
        list->viewport()->repaint();
        const double sort = Seconds(timer);
        sorts += sort;
        std::printf("sort by column %d: %.3f s\n", column, sort);
    }

    // Listed before the timer restarts. QDir::Files leaves out the working folders, so only the
    // waiting files are returned.
    const QStringList arrivals = QDir(home.path()).entryList(QDir::Files);
    timer.restart();
    for (const QString& name : arrivals) {
        const QString target = folder + name;
        // Both paths lie under the temporary folder, so the move need not copy bytes. It comes
        // first so that the file is in place when the browser hears of it.
        QFile::rename(home.path() + "/" + name, target);
        browser.AddFileToList(target);
        list->viewport()->repaint();
    }
    const double arrive = Seconds(timer);
    std::printf("%lld decoded files added one by one: %.3f s\n",
                static_cast<long long>(arrivals.size()), arrive);
    timer.restart();
    browser.RefreshFileList();
    list->viewport()->repaint();
    std::printf("F5 on %d files: %.3f s\n", browser.ListModel().rowCount(), Seconds(timer));

    timer.restart();
    // Each order reads the folder afresh, so the peer pays for four reads and four sorts, over the
    // arrivals too.
    for (QDir::SortFlags order :
         {QDir::SortFlags(QDir::Name | QDir::IgnoreCase), QDir::SortFlags(QDir::Size),
          QDir::SortFlags(QDir::Type), QDir::SortFlags(QDir::Time)}) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, order);
        // A differing count is only reported; the ratio is still printed.
        if (files.size() != browser.ListModel().rowCount()) {
            std::fprintf(stderr, "QDir lists %lld files\n", static_cast<long long>(files.size()));
        }
    }
    const double peer = Seconds(timer);
    // The arrivals and the refresh stay out of the ratio, as the peer does nothing comparable.
    const double ours = open + sorts;
    std::printf("browser: ours %.3f s, peer %.3f s, ratio %.2f\n", ours, peer, ours / peer);
    return 0;
}
