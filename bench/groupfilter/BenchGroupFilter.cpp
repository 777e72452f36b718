// A server's whole group list: retrieved with LIST and stored in groups.txt
// (the refresh the servers window and the companion share), shown in the
// servers window's list, and filtered by the name box. The retrieval is set
// against a raw socket that sends LIST and only reads the reply up to its
// terminator, in the same run.
//   hz_bench_groupfilter HOST PORT STORE-FOLDER
#include "store/GroupFilter.h"
#include "store/GroupListRefresh.h"
#include "store/IGroupListSurroundings.h"
#include "store/TServerStore.h"
#include "ui/TGroupListModel.h"

#include <QApplication>
#include <QListView>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "bench groupfilter: %s\n", text.c_str());
    std::exit(1);
}

// The process's peak resident memory so far, in MB (VmHWM).
double PeakMegabytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0;
}

// Connects, sends LIST and reads the reply to its terminator; the bytes read.
size_t RawList(const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("raw connect failed");
    std::vector<char> buffer(64 * 1024);
    auto receive = [&] {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            Fail("raw connection closed");
        return static_cast<size_t>(n);
    };
    std::string text;
    while (text.find("\r\n") == std::string::npos)
        text.append(buffer.data(), receive()); // the greeting
    text.clear();
    const std::string list = "LIST\r\n";
    if (send(fd, list.data(), list.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(list.size()))
        Fail("raw send failed");
    size_t bytes = 0;
    std::string tail;
    while (tail.size() < 5 || tail.compare(tail.size() - 5, 5, "\r\n.\r\n") != 0) {
        const size_t n = receive();
        bytes += n;
        tail.append(buffer.data(), n);
        if (tail.size() > 5)
            tail.erase(0, tail.size() - 5);
    }
    close(fd);
    return bytes;
}

struct TQuiet : IGroupListSurroundings {
    void Connected() override {}
    void GroupsReceived(int32_t) override {}
    void NntpError(const std::string& text) override { Fail(text); }
};

// The model reset and the view's layout of the rows it shows, as the
// servers window does after the 400 ms delay.
double ShowInView(QApplication& app, QListView& view, TGroupListModel& model,
                  const std::shared_ptr<const std::vector<std::string>>& groups,
                  const std::string& text, size_t* shown) {
    const auto start = Clock::now();
    std::vector<uint32_t> matches = FilterGroups(*groups, text);
    *shown = matches.size();
    model.Show(groups, std::move(matches));
    view.doItemsLayout();
    view.repaint();
    app.processEvents();
    return Seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        Fail("usage: hz_bench_groupfilter HOST PORT STORE-FOLDER");
    QApplication app(argc, argv);
    const std::string host = argv[1];
    const int port = std::atoi(argv[2]);
    std::filesystem::create_directories(argv[3]);
    TServerStore store(argv[3]);
    if (!store.CreateServer("inn", host, std::to_string(port)))
        Fail("cannot create the server entry");

    // Peer and ours in turns, best of each.
    double peer = 1e9;
    double ours = 1e9;
    size_t bytes = 0;
    size_t groupCount = 0;
    TQuiet quiet;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        bytes = RawList(host, port);
        peer = std::min(peer, Seconds(start));
        start = Clock::now();
        const cGroupListResult result = RefreshGroupList(store, "inn", quiet);
        ours = std::min(ours, Seconds(start));
        if (!result.Stored())
            Fail(result.Message);
        groupCount = result.Groups.size();
    }
    std::printf("LIST: %zu groups, %.1f MB; retrieved and stored in %.3f s (raw socket read "
                "%.3f s); peak memory %.0f MB\n",
                groupCount, static_cast<double>(bytes) / 1e6, ours, peer, PeakMegabytes());

    auto start = Clock::now();
    const auto groups =
        std::make_shared<const std::vector<std::string>>(store.LoadGroupList("inn"));
    std::printf("groups.txt loaded (on selecting the server): %.3f s\n", Seconds(start));

    TGroupListModel model;
    QListView view;
    view.setUniformItemSizes(true);
    view.setLayoutMode(QListView::Batched);
    view.setModel(&model);
    view.resize(300, 240);
    view.show();
    app.processEvents();
    size_t shown = 0;
    double all = ShowInView(app, view, model, groups, "", &shown);
    std::printf("all %zu groups shown: %.4f s\n", shown, all);
    double worst = 0;
    for (const char* text : {"bin", "alt.binaries.pictures", "e", "x", "linux.", "zzz"}) {
        double best = 1e9;
        for (int round = 0; round < kRounds; ++round)
            best = std::min(best, ShowInView(app, view, model, groups, text, &shown));
        worst = std::max(worst, best);
        std::printf("filter \"%s\": %zu shown in %.4f s\n", text, shown, best);
    }
    std::printf("slowest filter with its view: %.4f s (one frame at 60 Hz: 0.0167 s); "
                "peak memory %.0f MB\n",
                worst, PeakMegabytes());
    std::printf("groupfilter: ours %.3f s, peer %.3f s, ratio %.2f\n", ours, peer, ours / peer);
    return 0;
}
