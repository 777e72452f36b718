/*
 * Asks the user about passwords and certificates around a connection and records the answers. The
 * Ensure functions put an answer into the store's cache for this run only, while
 * KeepServerPassword also writes the keyring and DropServerPassword clears cache, keyring and
 * plain file. A certificate's fingerprint goes into the store after a Yes. When the store reports
 * a failed write or erase, the user sees its message.
 */
#include "ui/ServerAccountPrompts.h"

#include "nntp/TlsCertificate.h"
#include "store/ServerPasswords.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "ui/TUserPrompts.h"

#include <QObject>

bool EnsureServerPassword(TUserPrompts& prompts, QWidget* parent, const TServerStore& store,
                          const TPasswordVault& vault, const std::string& server) {
    if (LoadServerPassword(store, vault, server).Source != PasswordSource::Missing)
        return true;
    const std::string user = store.ReadServerSettings(server).User;
    const auto password = prompts.AskPassword(
        parent, QObject::tr("Password of %1 on %2:")
                    .arg(QString::fromStdString(user), QString::fromStdString(server)));
    // No value means the question was cancelled; nothing is remembered, so the next call asks
    // again.
    if (!password)
        return false;
    store.Passwords().Remember(server, password->toStdString());
    return true;
}

void EnsureFillServerPasswords(TUserPrompts& prompts, QWidget* parent, const TServerStore& store,
                               const TPasswordVault& vault, const std::string& server) {
    for (const std::string& other : store.ListServers()) {
        const cServerSettings settings = store.ReadServerSettings(other);
        // Servers without a user name or with unusable settings are passed over. The result is
        // dropped on purpose: a cancelled question does not stop the questions for the servers
        // after it.
        if (other != server && !settings.User.empty() && settings.Usable())
            EnsureServerPassword(prompts, parent, store, vault, other);
    }
}

bool OfferToTrustCertificate(TUserPrompts& prompts, QWidget* parent, TServerStore& store,
                             const std::string& server, const std::string& failure) {
    // A failure that carries no fingerprint ends here without a question.
    const auto fingerprint = FingerprintInRefusal(failure);
    if (!fingerprint)
        return false;
    // Both texts go into one arg call, so a "%2" inside the failure text is not taken for a
    // placeholder.
    const QString question =
        QObject::tr("%1\n\nTrust this certificate for %2 from now on? Only a certificate with "
                    "this fingerprint will then be accepted for it.")
            .arg(QString::fromStdString(failure), QString::fromStdString(server));
    if (!prompts.AskYesNo(parent, question))
        return false;
    // A failed write returns false like a No, so the caller does not try again with a certificate
    // that was not stored.
    const cStoreResult trusted = store.TrustCertificate(server, *fingerprint);
    if (!trusted) {
        prompts.ShowError(parent, QString::fromStdString(trusted.message));
        return false;
    }
    return true;
}

void KeepServerPassword(TUserPrompts& prompts, QWidget* parent, TServerStore& store,
                        const TPasswordVault& vault, const std::string& server,
                        const std::string& password) {
    // Remembered before the keyring is tried, so the password serves this run whatever the keyring
    // answers.
    store.Passwords().Remember(server, password);
    const TPasswordVault::cResult written = vault.Write(server, password);
    if (written.Status != TPasswordVault::Outcome::Done) {
        prompts.ShowMessage(parent, QObject::tr("No keyring answered (%1). The password of %2 is "
                                                "kept until the program ends and will be asked "
                                                "for again next time.")
                                        .arg(QString::fromStdString(written.Error),
                                             QString::fromStdString(server)));
        // The plain copy is erased only once the keyring holds the password.
        return;
    }
    // An older plain copy would be read whenever the keyring is away.
    if (const cStoreResult erased = store.ErasePlainPassword(server); !erased)
        prompts.ShowError(parent, QString::fromStdString(erased.message));
}

void DropServerPassword(TUserPrompts& prompts, QWidget* parent, TServerStore& store,
                        const TPasswordVault& vault, const std::string& server) {
    // Each place is cleared whatever became of the one before, as a copy left in one of them could
    // be found by a later load.
    store.Passwords().Forget(server);
    vault.Erase(server); // Done, or no keyring that could hold it
    if (const cStoreResult erased = store.ErasePlainPassword(server); !erased)
        prompts.ShowError(parent, QString::fromStdString(erased.message));
}
