#include "store/GroupListRefresh.h"

#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/IGroupListSurroundings.h"
#include "store/TServerStore.h"

cGroupListResult RefreshGroupList(TServerStore& store, const std::string& server,
                                  IGroupListSurroundings& surroundings) {
    cGroupListResult result;
    TLiteNNTP nntp;
    // Unusable settings are not judged here: the connection fails on them
    // and says so.
    ConfigureNNTPFromServer(store, server, nntp);
    nntp.OnError = [&surroundings](TLiteNNTP&, ErrorTypes, const std::string& text) {
        surroundings.NntpError(text);
    };
    nntp.OnListProgress = [&surroundings](TLiteNNTP&, int32_t count) {
        surroundings.GroupsReceived(count);
    };
    if (!nntp.Connect() || !nntp.Connected()) {
        result.Outcome = GroupListOutcome::NotConnected;
        result.Message = "Could not connect!";
        return result;
    }
    surroundings.Connected();
    const bool received = nntp.List(result.Groups);
    nntp.Disconnect();
    if (!received) {
        result.Outcome = GroupListOutcome::NotReceived;
        result.Message = "The group list could not be retrieved.";
        result.Groups.clear();
        return result;
    }
    const cStoreResult stored = store.StoreGroupList(server, result.Groups);
    result.Outcome = stored ? GroupListOutcome::Stored : GroupListOutcome::NotStored;
    result.Message = stored.message;
    return result;
}
