#include "download/TFillRouter.h"

#include "download/FillServerOrder.h"
#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/ServerQuota.h"
#include "store/TServerStore.h"
#include "store/cServerSettings.h"
#include "util/Utils.h"

#include <algorithm>

// One fill server and, once it was first needed, its connections.
struct TFillRouter::cFillServer {
    enum class State : uint8_t { Unused, Open, Skipped };

    std::string Name;
    int Source = 0; // its cConnectionReport::Source
    State Now = State::Unused;
    int64_t Quota = 0;      // bytes; 0: none
    int64_t UsedBefore = 0; // served in earlier runs
    int64_t Served = 0;     // body bytes served in this run
    int Given = 0;          // articles it gave in this run
    int Slots = 0;          // connection slots it holds
    int Live = 0;           // connections started and not yet ended
    std::atomic<int> InUse{0};
    std::unique_ptr<TArticleDispenser> Articles;
    std::unique_ptr<cConnectionShared> Shared;
    std::vector<std::unique_ptr<TDownloadConnection>> Connections;
    std::vector<std::thread> Threads;
};

TFillRouter::TFillRouter(cSetup setup) : setup_(std::move(setup)) {
    for (std::string& name : FillServerOrder(setup_.Store, setup_.OwnServer)) {
        auto server = std::make_unique<cFillServer>();
        server->Name = std::move(name);
        server->Source = static_cast<int>(servers_.size()) + 1;
        servers_.push_back(std::move(server));
    }
}

TFillRouter::~TFillRouter() {
    Stop();
}

bool TFillRouter::Pass(cConnectionReport& report) {
    using Kind = cConnectionReport::Kind;
    if (report.Source == 0) {
        // The run's own server: its bodies go straight on (the hot path).
        if (report.What == Kind::Body) {
            if (!asked_.empty()) {
                // A late copy answered after the article was handed on.
                asked_.erase({report.Binary->Seq, report.Part});
            }
            return true;
        }
        if (report.What != Kind::Refused) {
            return true;
        }
        const auto waiting = asked_.find({report.Binary->Seq, report.Part});
        if (waiting != asked_.end()) {
            // A copy's refusal, while a fill server is asked: it must not
            // stand for that server's answer.
            report.Binary->PartWatch(report.Part).Answered.store(false);
            return false;
        }
        if (!(report.Missing || report.Lost)) {
            return true;
        }
        return !HandOn(cArticleRequest{report.Binary, report.Part}, 0);
    }
    if (report.Source < 1 || report.Source > static_cast<int>(servers_.size())) {
        return false;
    }
    cFillServer& server = *servers_[report.Source - 1];
    if (report.What == Kind::Ended) {
        if (--server.Live == 0 && server.Now == cFillServer::State::Open && !setup_.Stop.load()) {
            ServerEnded(server, report.Text);
        }
        return false;
    }
    const auto waiting = asked_.find({report.Binary->Seq, report.Part});
    if (waiting == asked_.end() || waiting->second != report.Source) {
        return false; // answered meanwhile, or dropped
    }
    asked_.erase(waiting);
    if (report.What == Kind::Body) {
        ++server.Given;
        server.Served += static_cast<int64_t>(report.Body.Bytes());
        if (server.Quota > 0 && server.UsedBefore + server.Served >= server.Quota) {
            Skip(server, "Server '" + server.Name + "' has used up its quota of " +
                             FormatSize(server.Quota) + ": it is not asked again.");
        }
        return true;
    }
    return !HandOn(cArticleRequest{report.Binary, report.Part}, report.Source);
}

// Asks the next server after fromSource that can be used for the article;
// false when none is left (or it has no message-id to ask by).
bool TFillRouter::HandOn(cArticleRequest request, int fromSource) {
    const cNodeInfo& parts = request.Binary->Parts;
    if (request.Part == 0 || request.Part > parts.MessageIds.size() ||
        parts.MessageIds[request.Part - 1].empty()) {
        return false;
    }
    for (std::size_t i = static_cast<std::size_t>(fromSource); i < servers_.size(); ++i) {
        cFillServer& server = *servers_[i];
        if (!Usable(server)) {
            continue;
        }
        cPartWatch& watch = request.Binary->PartWatch(request.Part);
        watch.Copied.store(false);
        watch.Answered.store(false);
        asked_[{request.Binary->Seq, request.Part}] = server.Source;
        request.Attempts = 0;
        server.Articles->Put(std::move(request));
        return true;
    }
    return false;
}

bool TFillRouter::Usable(cFillServer& server) {
    if (server.Now == cFillServer::State::Unused && !setup_.Stop.load()) {
        Open(server);
    }
    return server.Now == cFillServer::State::Open;
}

// The server's connections, made when it is first needed; they connect once
// a request waits for them.
bool TFillRouter::Open(cFillServer& server) {
    const cServerSettings settings = setup_.Store.ReadServerSettings(server.Name);
    server.Quota = QuotaBytes(settings.QuotaGB);
    server.UsedBefore = ReadQuotaUsed(setup_.Store, server.Name);
    if (server.Quota > 0 && server.UsedBefore >= server.Quota) {
        Skip(server, "Server '" + server.Name + "' has used up its quota of " +
                         FormatSize(server.Quota) + ": it is not asked in this run.");
        return false;
    }
    const int count = cServerSettings::ClampConnections(settings.Connections);
    server.Slots = setup_.Store.ConnectionSlots().Acquire(server.Name, count, count);
    if (server.Slots == 0) {
        Skip(server, "Every connection of server '" + server.Name +
                         "' is in use: it is not asked for missing articles in this run.");
        return false;
    }
    {
        // Cancel, from another thread, looks at the dispenser and the
        // connections.
        std::lock_guard lock(cancelMutex_);
        server.Articles = std::make_unique<TArticleDispenser>();
        const std::string name = server.Name;
        server.Shared = std::make_unique<cConnectionShared>(cConnectionShared{
            *server.Articles, setup_.Reports, setup_.Stop,
            [this, name](TLiteNNTP& nntp) {
                std::lock_guard lock(setup_.ConfigureMutex);
                ConfigureNNTPFromServer(setup_.Store, name, nntp);
            },
            setup_.Depth, true, 16, setup_.BytesReceived, server.InUse, setup_.Limits});
        server.Shared->Source = server.Source;
        server.Shared->ById = true;
        server.Shared->RateLimit = setup_.RateLimit;
        for (int i = 0; i < server.Slots; ++i) {
            auto nntp = std::make_unique<TLiteNNTP>();
            if (setup_.ConnectionCreated) {
                setup_.ConnectionCreated(server.Name, *nntp);
            }
            nntp->SetCancelled(setup_.Stop.load());
            server.Connections.push_back(
                std::make_unique<TDownloadConnection>(*server.Shared, std::move(nntp)));
        }
    }
    for (const auto& connection : server.Connections) {
        server.Threads.emplace_back([c = connection.get()] { c->Run(); });
    }
    server.Live = server.Slots;
    server.Now = cFillServer::State::Open;
    return true;
}

// Not asked again in this run; what waits for it goes on to the next.
void TFillRouter::Skip(cFillServer& server, const std::string& why) {
    server.Now = cFillServer::State::Skipped;
    if (setup_.Tell) {
        setup_.Tell(why);
    }
    if (!server.Articles) {
        return;
    }
    // Requests still in flight on its connections are answered by it.
    for (cArticleRequest& request : server.Articles->TakeAll()) {
        GiveUp(std::move(request), server.Source);
    }
}

// Every connection of the server ended before the run did: it refused them
// (or the account), or kept failing.
void TFillRouter::ServerEnded(cFillServer& server, const std::string& why) {
    std::string text = "Server '" + server.Name + "' refused the connection or the account";
    if (!why.empty()) {
        text += " (" + why + ")";
    }
    Skip(server, text + ": it is not asked for missing articles in this run.");
}

// An article handed on where it can be, else refused for its binary.
void TFillRouter::GiveUp(cArticleRequest request, int fromSource) {
    const std::pair<uint64_t, std::size_t> key{request.Binary->Seq, request.Part};
    asked_.erase(key);
    if (HandOn(request, fromSource)) {
        return;
    }
    request.Binary->PartWatch(request.Part).Answered.store(true);
    cConnectionReport refused;
    refused.What = cConnectionReport::Kind::Refused;
    refused.Binary = request.Binary;
    refused.Part = request.Part;
    refused.Missing = true;
    refused.Source = fromSource;
    refused.Text = "no server has the article";
    givenUp_.push_back(std::move(refused));
}

std::vector<cConnectionReport> TFillRouter::TakeGivenUp() {
    return std::exchange(givenUp_, {});
}

void TFillRouter::Drop(uint64_t seq) {
    for (const auto& server : servers_) {
        if (server->Articles) {
            server->Articles->Drop(seq);
        }
    }
    std::erase_if(asked_, [seq](const auto& entry) { return entry.first.first == seq; });
}

void TFillRouter::Cancel() {
    std::lock_guard lock(cancelMutex_);
    for (const auto& server : servers_) {
        if (server->Articles) {
            server->Articles->Close();
        }
        for (const auto& connection : server->Connections) {
            connection->Cancel();
        }
    }
}

void TFillRouter::Stop() {
    Cancel();
    for (const auto& server : servers_) {
        for (std::thread& thread : server->Threads) {
            thread.join();
        }
        server->Threads.clear();
        {
            std::lock_guard lock(cancelMutex_);
            server->Connections.clear();
        }
        if (server->Slots > 0) {
            setup_.Store.ConnectionSlots().Release(server->Name, server->Slots);
            server->Slots = 0;
        }
        if (server->Served > 0) {
            if (!AddQuotaUsed(setup_.Store, server->Name, server->Served) && setup_.Tell) {
                setup_.Tell("Could not store what server '" + server->Name + "' served.");
            }
            server->Served = 0;
        }
    }
}

std::vector<cArticleSourceCount> TFillRouter::Sources(int ownArticles) const {
    std::vector<cArticleSourceCount> sources{{setup_.OwnServer, ownArticles, false}};
    for (const auto& server : servers_) {
        if (server->Given > 0) {
            sources.push_back({server->Name, server->Given, true});
        }
    }
    return sources;
}

const std::string& TFillRouter::ServerName(int source) const {
    return servers_.at(static_cast<std::size_t>(source - 1))->Name;
}
