/*
 * Fetches a server's group list over a client of its own and stores it. Run configures the client,
 * connects, lists and disconnects, and only then settles the outcome: a cancellation first, then a
 * failed connection, then a failed list. The store is written only when none of these applies.
 * Cancel shares cancelled_ and the client with Run, which may be blocking another thread
 * meanwhile.
 */
#include "store/GroupListRefresh.h"

#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/IGroupListSurroundings.h"
#include "store/TServerStore.h"
#include "util/Utils.h"

TGroupListRefresh::TGroupListRefresh(TServerStore& store, std::string server,
                                     IGroupListSurroundings& surroundings)
    : store_(store), server_(std::move(server)), surroundings_(surroundings),
      nntp_(std::make_unique<TLiteNNTP>()) {}

// Defined here because unique_ptr needs the complete TLiteNNTP to delete it, and the header only
// declares that class.
TGroupListRefresh::~TGroupListRefresh() = default;

void TGroupListRefresh::Cancel() {
    cancelled_ = true;
    nntp_->SetCancelled(true);
}

cGroupListResult TGroupListRefresh::Run() {
    cGroupListResult result;
    TLiteNNTP& nntp = *nntp_;
    // Unusable settings are not judged here: the connection fails on them
    // and says so.
    ConfigureNNTPFromServer(store_, server_, nntp);
    // Carries over a Cancel that came before Run.
    nntp.SetCancelled(cancelled_);
    std::string connectError;
    nntp.OnError = [this, &connectError](TLiteNNTP&, ErrorTypes type, const std::string& text) {
        if (type == ErrorTypes::etdConnect)
            connectError = OneLine(text);
        surroundings_.NntpError(OneLine(text)); // a server's reply carries its CR LF
    };
    nntp.OnListProgress = [this](TLiteNNTP&, int32_t count) {
        surroundings_.GroupsReceived(count);
    };
    const bool connected = nntp.Connect() && nntp.Connected();
    bool received = false;
    if (connected) {
        surroundings_.Connected();
        received = nntp.List(result.Groups);
        nntp.Disconnect();
    }
    // Asked first, since a cancelled connect or LIST also looks like a failed one.
    if (cancelled_) {
        result.Outcome = GroupListOutcome::Cancelled;
        result.Message = "Cancelled";
    } else if (!connected) {
        result.Outcome = GroupListOutcome::NotConnected;
        result.Reason = connectError;
        // A refused certificate is told in full, with its fingerprint: the
        // user may choose to trust it.
        result.Message = nntp.RefusedFingerprint().empty() || connectError.empty()
                             ? "Could not connect!"
                             : connectError;
    } else if (!received) {
        result.Outcome = GroupListOutcome::NotReceived;
        result.Message = "The group list could not be retrieved.";
    }
    // A LIST that broke off may have left some names; they are dropped so that no caller takes
    // them for the whole list.
    if (!connected || !received || cancelled_) {
        result.Groups.clear();
        return result;
    }
    const cStoreResult stored = store_.StoreGroupList(server_, result.Groups, &result.StoredCount);
    result.Outcome = stored ? GroupListOutcome::Stored : GroupListOutcome::NotStored;
    result.Message = stored.message;
    return result;
}

cGroupListResult RefreshGroupList(TServerStore& store, const std::string& server,
                                  IGroupListSurroundings& surroundings) {
    return TGroupListRefresh(store, server, surroundings).Run();
}
