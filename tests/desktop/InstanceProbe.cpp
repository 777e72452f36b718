// hz_instance_probe WORKFOLDER [ARGUMENT...]: claims the single instance of
// the store WORKFOLDER as the program does at start and says on standard
// output what became of it: "first" (then one line "got: A|B" per hand-off
// received; it ends after the first), "handed" or "failed: <reason>".
#include "desktop/TSingleInstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs("usage: hz_instance_probe WORKFOLDER [ARGUMENT...]\n", stderr);
        return 2;
    }
    const QString workFolder = arguments.takeFirst();
    TSingleInstance instance(workFolder);
    switch (instance.Claim(arguments)) {
    case TSingleInstance::eClaim::HandedOff:
        std::puts("handed");
        return 0;
    case TSingleInstance::eClaim::Failed:
        std::printf("failed: %s\n", qPrintable(instance.ErrorText()));
        return 1;
    case TSingleInstance::eClaim::First:
        break;
    }
    QObject::connect(&instance, &TSingleInstance::ArgumentsReceived, &app,
                     [](const QStringList& received) {
                         std::printf("got: %s\n", qPrintable(received.join(QLatin1Char('|'))));
                         std::fflush(stdout);
                         QCoreApplication::quit();
                     });
    std::puts("first");
    std::fflush(stdout);
    return app.exec();
}
