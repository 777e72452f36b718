#include "store/ConfigureNNTPFromServer.h"

#include "nntp/TLiteNNTP.h"
#include "store/TServerStore.h"

bool ConfigureNNTPFromServer(const TServerStore& store, const std::string& server,
                             TLiteNNTP& nntp) {
    const cServerSettings settings = store.ReadServerSettings(server);
    nntp.SetServer(settings.Host);
    nntp.SetPort(settings.Port);
    return settings.Usable();
}
