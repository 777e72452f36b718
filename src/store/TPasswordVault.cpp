/*
 * Runs keyring jobs and turns their end into a cResult. Read, Write and Erase only build the
 * "nntp:" key and pass on to ReadKey, WriteKey and EraseKey, which each set up a job on their own
 * stack and hand it to Run. Run waits in a nested event loop, so other events of the thread,
 * timers and input among them, are handled before the call returns.
 */
#include "store/TPasswordVault.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// A keyring that shows an unlock prompt may take the user a while; one that
// never answers must not hold the program for ever.
constexpr int kAnswerLimitMs = 60000;

QString Key(const std::string& server) {
    return QStringLiteral("nntp:") + QString::fromStdString(server);
}

// Starts the job and waits for its end; the job stays owned by the caller.
TPasswordVault::cResult Run(QKeychain::Job& job) {
    // The job is a local of the caller; with auto-delete on, the library would delete an object
    // that was never made with new.
    job.setAutoDelete(false);
    // Never the library's plain-text fallback: it would write the password
    // into a settings file.
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Set by the signal and read twice below: a job that ends within start() must not enter the
    // loop, as a quit() before exec() is lost, and after the loop it tells an answer from the time
    // limit.
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kAnswerLimitMs, &loop, &QEventLoop::quit);
    job.start();
    if (!finished)
        loop.exec();
    TPasswordVault::cResult result;
    // Status keeps its initial Unavailable here and in the default case below.
    if (!finished) {
        result.Error = "The keyring did not answer.";
        return result;
    }
    switch (job.error()) {
    case QKeychain::NoError:
        result.Status = TPasswordVault::Outcome::Done;
        break;
    case QKeychain::EntryNotFound:
        result.Status = TPasswordVault::Outcome::NotFound;
        break;
    default:
        result.Error = job.errorString().toStdString();
        if (result.Error.empty())
            result.Error = "No keyring is available.";
        break;
    }
    return result;
}

} // namespace

TPasswordVault::TPasswordVault(std::string service) : service_(std::move(service)) {}

TPasswordVault::cResult TPasswordVault::Read(const std::string& server) const {
    return ReadKey(Key(server).toStdString());
}

TPasswordVault::cResult TPasswordVault::Write(const std::string& server,
                                              const std::string& password) const {
    return WriteKey(Key(server).toStdString(), password);
}

TPasswordVault::cResult TPasswordVault::Erase(const std::string& server) const {
    return EraseKey(Key(server).toStdString());
}

TPasswordVault::cResult TPasswordVault::ReadKey(const std::string& key) const {
    QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key));
    cResult result = Run(job);
    if (result.Status == Outcome::Done)
        result.Password = job.textData().toStdString();
    return result;
}

TPasswordVault::cResult TPasswordVault::WriteKey(const std::string& key,
                                                 const std::string& password) const {
    QKeychain::WritePasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key));
    job.setTextData(QString::fromStdString(password));
    return Run(job);
}

TPasswordVault::cResult TPasswordVault::EraseKey(const std::string& key) const {
    QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
    job.setKey(QString::fromStdString(key));
    cResult result = Run(job);
    if (result.Status == Outcome::NotFound)
        result.Status = Outcome::Done;
    return result;
}
