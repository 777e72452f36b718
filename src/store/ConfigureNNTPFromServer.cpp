#include "store/ConfigureNNTPFromServer.h"

#include "nntp/TLiteNNTP.h"
#include "store/TServerStore.h"

#include <optional>

bool ConfigureNNTPFromServer(const TServerStore& store, const std::string& server,
                             TLiteNNTP& nntp) {
    const cServerSettings settings = store.ReadServerSettings(server);
    nntp.SetServer(settings.Host);
    nntp.SetPort(settings.Port);
    nntp.SetUseTls(settings.Tls);
    nntp.SetUser(settings.User);
    nntp.SetTrustedFingerprint(settings.TrustedFingerprint);
    // Workers call this too: only the run's cache and the plain file are
    // looked at here, never the keyring (see ServerPasswords.h).
    std::optional<std::string> password;
    if (!settings.User.empty()) {
        password = store.Passwords().Find(server);
        if (!password)
            password = store.ReadPlainPassword(server);
    }
    nntp.SetPassword(password.value_or(""));
    return settings.Usable();
}
