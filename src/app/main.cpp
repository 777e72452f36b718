// The program's entry point: fixes the application's folders beside the
// executable, creates the working folders and runs the main window.
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <exception>

#include "util/AppConstants.h"
#include "util/AppPaths.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    try {
        const cAppPaths paths = cAppPaths::FromAppFolder(ExecutableFolder());
        CreateWorkingFolders(paths);
        QApplication::setApplicationName(QString::fromUtf8(hz::kApplicationTitle));
        QApplication::setApplicationDisplayName(QString::fromUtf8(hz::kApplicationTitle));

        QMainWindow window;
        window.setWindowTitle(QString::fromUtf8(hz::kApplicationTitle));
        window.setGeometry(64, 75, 438, 343);
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(hz::kApplicationTitle),
                              QString::fromLocal8Bit(e.what()));
        return 0;
    }
}
