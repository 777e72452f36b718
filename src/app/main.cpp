// The program's entry point: fixes the application's folders (beside the
// executable or in the desktop's per-user folders), hands its file
// arguments to a copy already running on the same store and ends, or else
// creates the working folders, the server store, the download queues and
// the main window with its place on the desktop, and runs until the main
// window closes.
//
//   halvorn-zarvo [FILE.nzb...]   queues the files on the chosen server
#include "desktop/TDesktopNotifier.h"
#include "desktop/TSingleInstance.h"
#include "store/TServerStore.h"
#include "ui/TDesktopIntegration.h"
#include "ui/TDownloadQueues.h"
#include "ui/TUserPrompts.h"
#include "ui/TfrmMain.h"
#include "util/AppConstants.h"
#include "util/AppOptions.h"
#include "util/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The arguments as full paths: the running copy has another working folder.
QStringList FileArguments(const QStringList& arguments) {
    QStringList files;
    for (const QString& argument : arguments.mid(1)) {
        files << QDir::current().absoluteFilePath(argument);
    }
    return files;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    try {
        const cAppPaths paths = ChooseAppPaths(ProbePathInputs());
        QApplication::setApplicationName(QString::fromUtf8(hz::kApplicationTitle));
        QApplication::setApplicationDisplayName(QString::fromUtf8(hz::kApplicationTitle));
        QApplication::setDesktopFileName(QStringLiteral("halvorn-zarvo"));
        const QStringList files = FileArguments(QApplication::arguments());
        TSingleInstance instance(QString::fromStdString(paths.WorkFolder));
        switch (instance.Claim(files)) {
        case TSingleInstance::eClaim::HandedOff:
            return 0;
        case TSingleInstance::eClaim::Failed:
            // This copy still runs; only a second start cannot reach it.
            std::fprintf(stderr, "halvorn-zarvo: %s\n", qPrintable(instance.ErrorText()));
            break;
        case TSingleInstance::eClaim::First:
            break;
        }
        CreateWorkingFolders(paths);
        // Download and error report windows have no owner; closing the main
        // window still ends the program.
        QApplication::setQuitOnLastWindowClosed(false);

        TServerStore store(paths.WorkFolder);
        TDownloadQueues queues(paths, store, &DefaultUserPrompts());
        TfrmMain window(paths, store, queues, DefaultUserPrompts());
        TDesktopIntegration desktop(paths, store, queues, window, DefaultUserPrompts(),
                                    std::make_unique<TDesktopNotifier>());
        QObject::connect(&instance, &TSingleInstance::ArgumentsReceived, &desktop,
                         &TDesktopIntegration::OpenFiles);
        QObject::connect(&window, &TfrmMain::Closed, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        window.show();
        // The queues kept from the last run come back with their windows;
        // "Start downloads paused" holds back the ones that were running.
        queues.SetStartPaused(cAppOptions::Read(paths.OptionsINIFile).StartDownloadsPaused);
        queues.RestoreKeptQueues();
        queues.SetStartPaused(false);
        if (!files.isEmpty()) {
            QTimer::singleShot(0, &desktop, [&desktop, files] { desktop.OpenFiles(files); });
        }
        // The package check starts the installed program once and has it
        // close its window as soon as it is shown, writing its options.
        if (qEnvironmentVariableIsSet("HZ_QUIT_WHEN_SHOWN")) {
            QTimer::singleShot(0, &window, &QWidget::close);
        }
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(hz::kApplicationTitle),
                              QString::fromLocal8Bit(e.what()));
        return 0;
    }
}
