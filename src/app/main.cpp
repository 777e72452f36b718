// The program's entry point: fixes the application's folders (beside the
// executable or in the desktop's per-user folders), creates the working
// folders, the server store and the
// download queues, and runs the main window until it closes.
#include "store/TServerStore.h"
#include "ui/TDownloadQueues.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "util/AppConstants.h"
#include "util/AppPaths.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    try {
        const cAppPaths paths = ChooseAppPaths(ProbePathInputs());
        CreateWorkingFolders(paths);
        QApplication::setApplicationName(QString::fromUtf8(hz::kApplicationTitle));
        QApplication::setApplicationDisplayName(QString::fromUtf8(hz::kApplicationTitle));
        // Download and error report windows have no owner; closing the main
        // window still ends the program.
        QApplication::setQuitOnLastWindowClosed(false);

        TServerStore store(paths.WorkFolder);
        TDownloadQueues queues(paths, store, &DefaultUserPrompts());
        TfrmMain window(paths, store, queues, DefaultUserPrompts());
        QObject::connect(&window, &TfrmMain::Closed, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(hz::kApplicationTitle),
                              QString::fromLocal8Bit(e.what()));
        return 0;
    }
}
