/*
 * Finds out which articles of a selection the servers have, and fetches a few bodies on the way,
 * one server after another. Run flattens the rows into one list of ids with a flag for each, asks
 * the first server for all of them and each fill server for what is still lacking. AskServer
 * starts a thread per connection over one shared cAsk, where the threads draw indexes and put back
 * those a lost connection left unanswered. The threads are joined before Run reads the flags and
 * bodies, so those need no lock.
 */
#include "download/TAvailabilityCheck.h"

#include "download/FillServerOrder.h"
#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/TServerStore.h"
#include "store/cServerSettings.h"
#include "util/Utils.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

// What the connections asking one server share.
struct TAvailabilityCheck::cAsk {
    cAsk(std::string server, const std::vector<std::string_view>& ids, std::vector<uint8_t>& has,
         std::vector<std::size_t> bodies)
        : Server(std::move(server)), Ids(ids), Has(has), Bodies(std::move(bodies)) {}

    std::string Server;
    // Ids and Has refer to the caller's vectors, which must stay in place until AskServer has
    // joined its threads.
    const std::vector<std::string_view>& Ids;
    // Bytes and not vector<bool>: the connections write different elements at the same time, which
    // packed bits would not allow without a lock.
    std::vector<uint8_t>& Has;
    std::mutex Mutex; // guards Next, Again and Why
    std::size_t Next = 0;
    std::deque<std::size_t> Again; // asked, but the connection went (or HEAD is needed)
    std::atomic<bool> UseHead{false};
    std::atomic<int> Connected{0}; // connections that were connected at some time
    std::string Why;               // why the last connect failed
    // Indexes into the check's body ids still to fetch from this server;
    // guarded by Mutex. A body the server refused is not asked again here.
    std::vector<std::size_t> Bodies;

    // Indexes given back go before fresh ones. Nothing is returned once both sources are empty at
    // that moment, though another connection may still give some back.
    std::optional<std::size_t> Take() {
        std::lock_guard lock(Mutex);
        if (!Again.empty()) {
            const std::size_t index = Again.front();
            Again.pop_front();
            return index;
        }
        if (Next < Ids.size()) {
            return Next++;
        }
        return std::nullopt;
    }
    std::optional<std::size_t> TakeBody() {
        std::lock_guard lock(Mutex);
        if (Bodies.empty()) {
            return std::nullopt;
        }
        // Taken from the back, so the list has to be filled in reverse for the first body to be
        // fetched first.
        const std::size_t index = Bodies.back();
        Bodies.pop_back();
        return index;
    }
    void GiveBackBody(std::size_t index) {
        std::lock_guard lock(Mutex);
        Bodies.push_back(index);
    }
    void GiveBack(std::deque<std::size_t>& indexes) {
        std::lock_guard lock(Mutex);
        // Put at the front in their old order. The caller's deque is then emptied, since a new
        // connection owes no replies for requests sent on the old one.
        Again.insert(Again.begin(), indexes.begin(), indexes.end());
        indexes.clear();
    }
};

TAvailabilityCheck::TAvailabilityCheck(const TServerStore& store, std::string server)
    : store_(store), server_(std::move(server)) {}

void TAvailabilityCheck::Cancel() {
    // The flag is set before the lock is taken. AskServer copies it into each new client under the
    // same mutex, so a client is either reached by this loop or made with the flag already set.
    cancelled_.store(true);
    std::lock_guard lock(clientsMutex_);
    for (TLiteNNTP* nntp : clients_) {
        nntp->SetCancelled(true);
    }
}

// The ids are views into the strings of rows, so rows must not change while this runs.
bool TAvailabilityCheck::Run(const std::vector<cNodeInfo>& rows,
                             std::vector<cRowAvailability>& result, std::string& error) {
    // Every part's id, row after row; owners[i] is the row of ids[i].
    std::vector<std::string_view> ids;
    // Rows with two ids and one id give owners {0, 0, 1} and parts {0, 1, 0}.
    std::vector<std::size_t> owners;
    result.assign(rows.size(), {});
    std::vector<std::size_t> parts; // parts[i]: the part of its row ids[i] is
    for (std::size_t r = 0; r < rows.size(); ++r) {
        result[r].Articles = static_cast<int>(rows[r].PartCount());
        result[r].Parts.assign(rows[r].PartCount(), 0);
        for (std::size_t k = 0; k < rows[r].MessageIds.size(); ++k) {
            // A part with an empty id is not asked for; it still counts in Articles and its entry
            // in Parts stays 0.
            if (!rows[r].MessageIds[k].empty()) {
                ids.push_back(rows[r].MessageIds[k]);
                owners.push_back(r);
                parts.push_back(k);
            }
        }
    }
    std::vector<uint8_t> has(ids.size(), 0);
    bodies_.assign(bodyIds_.size(), std::nullopt);
    // Taken from the back: the first ids given go first.
    std::vector<std::size_t> allBodies;
    // The test comes before the decrement, so the unsigned index stops at 0. Three ids give 2, 1,
    // 0, and TakeBody then starts with 0.
    for (std::size_t b = bodyIds_.size(); b-- > 0;) {
        allBodies.push_back(b);
    }
    std::string why;
    if (!AskServer(server_, ids, has, std::move(allBodies), why)) {
        error = "Could not connect to server '" + server_ + "'!" + (why.empty() ? "" : " " + why);
        return false;
    }
    // Counted before the fill servers are asked, because their finds are merged into the same
    // flags below.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        result[owners[i]].OnServer += has[i];
    }
    for (const std::string& fill : FillServerOrder(store_, server_)) {
        // Built anew for each fill server, so none is asked for an article that an earlier one
        // has.
        std::vector<std::size_t> lacking;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!has[i]) {
                lacking.push_back(i);
            }
        }
        std::vector<std::size_t> bodiesLacking;
        for (std::size_t b = bodies_.size(); b-- > 0;) {
            if (!bodies_[b]) {
                bodiesLacking.push_back(b);
            }
        }
        if ((lacking.empty() && bodiesLacking.empty()) || cancelled_.load()) {
            break;
        }
        std::vector<std::string_view> asked;
        for (std::size_t i : lacking) {
            asked.push_back(ids[i]);
        }
        std::vector<uint8_t> found(asked.size(), 0);
        // A fill server that can't be asked doesn't end the check: its articles stay lacking and
        // go to the next one.
        if (!AskServer(fill, asked, found, std::move(bodiesLacking), why)) {
            if (OnNotice) {
                OnNotice("Server '" + fill + "' could not be asked" +
                         (why.empty() ? std::string() : " (" + why + ")") + ".");
            }
            continue;
        }
        for (std::size_t j = 0; j < lacking.size(); ++j) {
            // found[j] answers for lacking[j]: with lacking {2, 5} and found {0, 1}, has[5]
            // becomes 1.
            has[lacking[j]] = has[lacking[j]] | found[j];
        }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The flags are merged, so an article counts once however many servers have it. Of 10
        // articles, 7 on the first server and 2 more on a fill server give OnServer 7 and
        // Available 9.
        result[owners[i]].Available += has[i];
        result[owners[i]].Parts[parts[i]] = has[i];
    }
    if (cancelled_.load()) {
        error = "The check was stopped.";
        return false;
    }
    return true;
}

// Asks one server for ids over as many connections as it may open; false
// when none of them could connect.
bool TAvailabilityCheck::AskServer(const std::string& server,
                                   const std::vector<std::string_view>& ids,
                                   std::vector<uint8_t>& has, std::vector<std::size_t> bodies,
                                   std::string& why) {
    why.clear();
    // Nothing to ask counts as success and opens no connection.
    if (ids.empty() && bodies.empty()) {
        return true;
    }
    const cServerSettings settings = store_.ReadServerSettings(server);
    const int limit = cServerSettings::ClampConnections(settings.Connections);
    const int wanted = connections_ > 0 ? cServerSettings::ClampConnections(connections_) : limit;
    // A connection for each depth's worth of ids at most.
    const int useful = static_cast<int>(std::min<std::size_t>((ids.size() + depth_ - 1) / depth_,
                                                              static_cast<std::size_t>(wanted)));
    // When SetConnections asks for more than the server's own count, the limit passed on is raised
    // with it. Fewer may be granted than asked for, and the code below goes by granted.
    const int granted =
        store_.ConnectionSlots().Acquire(server, std::max(limit, wanted), std::max(useful, 1));
    if (granted == 0) {
        why = "every connection of it is in use";
        return false;
    }
    cAsk ask{server, ids, has, std::move(bodies)};
    std::vector<std::unique_ptr<TLiteNNTP>> clients;
    {
        std::lock_guard lock(clientsMutex_);
        for (int i = 0; i < granted; ++i) {
            clients.push_back(std::make_unique<TLiteNNTP>());
            if (OnConnectionCreated) {
                OnConnectionCreated(server, *clients.back());
            }
            clients.back()->SetCancelled(cancelled_.load());
            clients_.push_back(clients.back().get());
        }
    }
    std::vector<std::thread> threads;
    for (const auto& nntp : clients) {
        threads.emplace_back([this, &ask, c = nntp.get()] { RunConnection(ask, *c); });
    }
    // The threads use ask and the clients by reference, so both must outlive them.
    for (std::thread& thread : threads) {
        thread.join();
    }
    {
        std::lock_guard lock(clientsMutex_);
        // Emptied under the lock before the clients are destroyed at the end of this function, so
        // Cancel can't reach one that is gone.
        clients_.clear();
    }
    store_.ConnectionSlots().Release(server, granted);
    why = ask.Why;
    // One successful connect is enough, even if that connection was lost later; why may then still
    // hold another connection's failure.
    return ask.Connected.load() > 0;
}

// The failures count is the caller's, so failed connects and lost connections add up until an
// answer sets it back to 0.
bool TAvailabilityCheck::Open(cAsk& ask, TLiteNNTP& nntp, int& failures) {
    while (!cancelled_.load()) {
        {
            // The connections start at the same time, and this lets one at a time read the store.
            std::lock_guard lock(configureMutex_);
            ConfigureNNTPFromServer(store_, ask.Server, nntp);
        }
        if (nntp.Connect()) {
            ++ask.Connected;
            return true;
        }
        {
            std::lock_guard lock(ask.Mutex);
            ask.Why = OneLine(nntp.LastError().empty() ? nntp.ReplyCode() : nntp.LastError());
        }
        // A refused connection or account does not change on a retry.
        const std::string code = nntp.ReplyCode();
        // A reply code means the server answered and refused, so it ends at once. Without one the
        // connect is tried again: with a limit of 3, failures 1 to 3 go round and the 4th gives
        // up.
        if (!code.empty() || ++failures > kMaxReopenings) {
            return false;
        }
    }
    return false;
}

// One connection: keeps up to depth requests in flight until no id is left.
void TAvailabilityCheck::RunConnection(cAsk& ask, TLiteNNTP& nntp) {
    // Kept in the order sent. Replies come in that order too, so the next answer belongs to the
    // front index.
    std::deque<std::size_t> inFlight;
    int failures = 0;
    bool open = false;
    while (!cancelled_.load()) {
        if (!open) {
            if (!Open(ask, nntp, failures)) {
                break;
            }
            open = true;
        }
        while (inFlight.size() < static_cast<std::size_t>(depth_)) {
            const std::optional<std::size_t> next = ask.Take();
            if (!next) {
                break;
            }
            if (nntp.SendStatRequest(std::string(ask.Ids[*next]), ask.UseHead.load())) {
                inFlight.push_back(*next);
            } else if (!nntp.Connected()) {
                // The send failed with the connection, so the index joins those in flight and is
                // given back with them below.
                inFlight.push_back(*next);
                break;
            } // else not a message-id: missing everywhere
        }
        if (inFlight.empty()) {
            // No id is left to take and no reply is awaited, so the connection is free for bodies,
            // which read their replies directly.
            FetchBodiesOn(ask, nntp, open, failures);
            break;
        }
        if (!nntp.Connected()) {
            ask.GiveBack(inFlight);
            open = false;
            ++failures;
            continue;
        }
        bool cancelled = false;
        const TLiteNNTP::StatAnswer answer = nntp.ReadStatReply(cancelled);
        if (cancelled) {
            break;
        }
        const std::size_t index = inFlight.front();
        inFlight.pop_front();
        switch (answer) {
        case TLiteNNTP::StatAnswer::Has:
            ask.Has[index] = 1;
            // An answer of either kind clears the count, so the limit applies to failures in a
            // row.
            failures = 0;
            break;
        case TLiteNNTP::StatAnswer::Lacks:
            failures = 0;
            break;
        case TLiteNNTP::StatAnswer::Unsupported: {
            // Asked again with HEAD, as are the others still in flight.
            ask.UseHead.store(true);
            std::deque<std::size_t> again{index};
            ask.GiveBack(again);
            break;
        }
        case TLiteNNTP::StatAnswer::Lost:
            // Put back in front first, so the unanswered index returns along with the rest and in
            // order.
            inFlight.push_front(index);
            ask.GiveBack(inFlight);
            open = false;
            if (++failures > kMaxReopenings) {
                return;
            }
            break;
        }
    }
    if (nntp.Connected()) {
        nntp.Disconnect();
    }
}

// A connection's last task: the bodies wanted, one at a time (a release's
// par2 index is a few articles; they need no pipeline).
void TAvailabilityCheck::FetchBodiesOn(cAsk& ask, TLiteNNTP& nntp, bool& open, int& failures) {
    while (!cancelled_.load()) {
        const std::optional<std::size_t> next = ask.TakeBody();
        if (!next) {
            return;
        }
        if (!open) {
            if (!Open(ask, nntp, failures)) {
                // Given back before leaving, so that another connection to this server can still
                // take it.
                ask.GiveBackBody(*next);
                return;
            }
            open = true;
        }
        std::string body;
        bool cancelled = false;
        const bool sent = nntp.SendBodyRequestById(bodyIds_[*next]);
        if (!sent && nntp.Connected()) {
            continue; // not a message-id: no server gives it
        }
        // Nothing is read when the send failed, since no reply would come.
        const bool read = sent && nntp.ReadBodyReply(
                                      [&body](std::string_view line) {
                                          body.append(line);
                                          body.push_back('\n');
                                          return true;
                                      },
                                      cancelled);
        if (cancelled) {
            return;
        }
        if (read) {
            // Each index is this connection's alone: no other writes it.
            bodies_[*next] = std::move(body);
            failures = 0;
        } else if (!nntp.Connected()) {
            // The partial text goes with the local string, and the body is fetched again from its
            // start. A refused body is not given back: its entry stays empty, which makes Run pass
            // it to the next fill server.
            ask.GiveBackBody(*next);
            open = false;
            if (++failures > kMaxReopenings) {
                return;
            }
        } // else refused: the next server is asked
    }
}
