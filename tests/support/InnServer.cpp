/*
 * Gives tests access to a real news server described by environment variables. InnServer reads
 * those settings and manages groups and articles by running the server's own tools through the
 * shell, while InnFeeder injects articles with IHAVE over a Unix socket. A test typically makes a
 * unique group, creates it, and then feeds articles into it. The functions at the end build on
 * Feed to post split uuencoded files or many tiny articles over parallel connections. Failures
 * come back as false or as text, with the server's last answer kept in the feeder.
 */
#include "support/InnServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::atomic<unsigned> counter{0};

// Joins the process id, the microseconds modulo 100 seconds and a counter. The counter separates
// calls within one process even in the same microsecond; the other two separate processes and
// runs. Only digits and dots come out, which SafeGroupName accepts.
std::string UniqueToken() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return std::to_string(getpid()) + "." + std::to_string(micros % 100000000) + "." +
           std::to_string(++counter);
}

// Group names are put into shell commands, unquoted in some of them, so only characters without a
// meaning to the shell pass. Upper case is refused too.
bool SafeGroupName(const std::string& name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '+'))
            return false;
    return true;
}

// Appends the lines of text with CR LF, doubling a leading "." so that a
// body line "." does not end the article early.
void AppendStuffed(std::string& out, std::string_view text) {
    // The last newline ends a line rather than starting another: "a" and "a\n" both give one line.
    // A text of just "\n" adds nothing.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (text.empty())
        return;
    size_t start = 0;
    // The "<=" keeps a trailing blank line: "a\n\n" is "a\n" by now, and the pass with start equal
    // to the size writes the empty second line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Lines that already end in CR LF would otherwise get a second CR.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.front() == '.')
            out += '.';
        out.append(line);
        out += "\r\n";
        start = end + 1;
    }
}

// Takes 0 to 63. Zero becomes a backquote instead of the space that adding 32 would give, as
// trailing spaces are easily lost on the way; 1 gives "!" and 63 gives "_".
char UuChar(unsigned value) {
    return value == 0 ? '`' : static_cast<char>(value + 32);
}

} // namespace

InnServer::InnServer() : InnServer(1) {}

// Instance 1 reads names without a number, such as HZ_NNTP_HOST; instance 2 reads HZ_NNTP2_HOST
// and HZ_INN2_CONF.
InnServer::InnServer(int instance) {
    const std::string nntp =
        instance == 1 ? "HZ_NNTP_" : "HZ_NNTP" + std::to_string(instance) + "_";
    const std::string inn = instance == 1 ? "HZ_INN_" : "HZ_INN" + std::to_string(instance) + "_";
    host_ = Env((nntp + "HOST").c_str());
    port_ = std::atoi(Env((nntp + "PORT").c_str()).c_str());
    home_ = Env((inn + "HOME").c_str());
    conf_ = Env((inn + "CONF").c_str());
    nntpin_ = Env((inn + "NNTPIN").c_str());
    ctlinnd_ = Env((inn + "CTLINND").c_str());
    tlsPort_ = std::atoi(Env((nntp + "TLS_PORT").c_str()).c_str());
    tlsCaFile_ = Env((inn + "TLS_CA").c_str());
    tlsFingerprint_ = Env((inn + "TLS_FINGERPRINT").c_str());
    user_ = Env((inn + "USER").c_str());
    password_ = Env((inn + "PASSWORD").c_str());
    // An unset or unreadable port is 0 after atoi and fails this test. The home, TLS and login
    // settings are optional and do not count here.
    configured_ =
        !host_.empty() && port_ > 0 && !conf_.empty() && !nntpin_.empty() && !ctlinnd_.empty();
}

// The role becomes part of the group name, so it must keep to the characters SafeGroupName allows
// or CreateGroup will refuse the result.
std::string InnServer::UniqueGroupName(std::string_view role) const {
    return "hz.test." + std::string(role) + "." + UniqueToken();
}

namespace {

// Runs a shell command, its output (both streams) into output; true when it
// exited with 0.
bool RunCommand(const std::string& command, std::string& output) {
    // In a pipeline the added redirection applies to the last command only. Output is appended, so
    // two runs with the same string keep both texts.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        output = std::string("popen: ") + std::strerror(errno);
        return false;
    }
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // pclose gives the shell's wait status, which is 0 only for a normal exit with code 0. For a
    // pipeline that is the status of its last command.
    return pclose(pipe) == 0;
}

} // namespace

bool InnServer::CreateGroup(const std::string& name, std::string* error) const {
    std::string output;
    bool ok = false;
    if (!configured_) {
        output = "no news server configured";
    } else if (!SafeGroupName(name) || conf_.find('\'') != std::string::npos ||
               ctlinnd_.find('\'') != std::string::npos) {
        output = "unusable group name or path: " + name;
    } else {
        ok = RunCommand("INNCONF='" + conf_ + "' '" + ctlinnd_ + "' -t 30 newgroup " + name +
                            " y hz-tests",
                        output);
    }
    // Filled on success as well, then with whatever the command printed, so the return value is
    // what tells the outcome.
    if (error)
        *error = output;
    return ok;
}

bool InnServer::CancelArticle(const std::string& messageId, std::string* error) const {
    std::string output;
    bool ok = false;
    if (!configured_) {
        output = "no news server configured";
    } else if (messageId.find_first_of("'\\ \t\r\n") != std::string::npos ||
               conf_.find('\'') != std::string::npos || ctlinnd_.find('\'') != std::string::npos) {
        output = "unusable message-id or path: " + messageId;
    } else {
        ok = RunCommand(
            "INNCONF='" + conf_ + "' '" + ctlinnd_ + "' -t 30 cancel '" + messageId + "'", output);
    }
    if (error)
        *error = output;
    return ok;
}

bool InnServer::RaiseLowMark(const std::string& group, std::string* error) const {
    std::string output;
    bool ok = false;
    // The directory with its slash: "/news/bin/ctlinnd" gives "/news/bin/". Without a slash rfind
    // returns npos, adding 1 wraps to 0, and the empty prefix leaves the shell to search PATH.
    const std::string bin = ctlinnd_.substr(0, ctlinnd_.rfind('/') + 1);
    if (!configured_) {
        output = "no news server configured";
    } else if (!SafeGroupName(group) || conf_.find('\'') != std::string::npos ||
               ctlinnd_.find('\'') != std::string::npos) {
        output = "unusable group name or path: " + group;
    } else {
        // The overview drops what is gone from the spool (for this group
        // only: the others belong to tests running alongside), then the
        // active file takes the new low mark from it.
        ok = RunCommand("echo '" + group +
                            " 0000000000 0000000001 y' | runuser -u news -- env INNCONF='" + conf_ +
                            "' '" + bin + "expireover' -s -q -f -",
                        output) &&
             RunCommand("INNCONF='" + conf_ + "' '" + ctlinnd_ + "' -t 30 renumber " + group,
                        output);
    }
    if (error)
        *error = output;
    return ok;
}

InnFeeder::InnFeeder(const InnServer& server) : server_(server) {}

InnFeeder::~InnFeeder() {
    if (fd_ >= 0) {
        // A courtesy only: the answer is not awaited and a failed send changes nothing.
        SendAll("QUIT\r\n");
        close(fd_);
    }
}

// Connects on first use and returns at once afterwards, so Feed can call it for every article.
// Each failure leaves fd_ at -1, and the next call tries again.
bool InnFeeder::Open() {
    if (fd_ >= 0)
        return true;
    if (!server_.Configured()) {
        lastReply_ = "no news server configured";
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& path = server_.NntpInSocket();
    // The ">=" leaves room for the terminating zero that the copy below includes.
    if (path.size() >= sizeof address.sun_path) {
        lastReply_ = "socket path too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // The message is built before close, which could overwrite errno.
        lastReply_ = "connect " + path + ": " + std::strerror(errno);
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        return false;
    }
    std::string greeting;
    if (!ReadLine(greeting) || greeting.rfind("200", 0) != 0) {
        lastReply_ = "greeting: " + greeting;
        close(fd_);
        fd_ = -1;
        return false;
    }
    return true;
}

bool InnFeeder::SendAll(std::string_view data) {
    while (!data.empty()) {
        ssize_t n = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            lastReply_ = std::string("send: ") + std::strerror(errno);
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Received bytes wait in pending_ until a full line is there, and what follows that line is kept
// for the next call.
bool InnFeeder::ReadLine(std::string& line) {
    for (;;) {
        size_t end = pending_.find("\r\n");
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            return true;
        }
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Hands over the unfinished line, so that Open can show what arrived of a greeting
            // that was cut short.
            line = pending_;
            lastReply_ = "connection closed by the server";
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

// IHAVE works in two steps: the message-id is offered, and the article follows only after a 335. A
// refusal such as for an id the server already has returns false but leaves the connection usable
// for the next article.
bool InnFeeder::Feed(InnArticle& article) {
    if (!Open())
        return false;
    // Written back into the caller's article, which can then be looked up or cancelled by this id.
    if (article.messageId.empty())
        article.messageId = "<hz." + UniqueToken() + "@test.invalid>";
    std::string text;
    // Room for the headers and for the CR added to each line, to avoid copying a large body as it
    // grows; too small a guess costs only time.
    text.reserve(article.body.size() + article.body.size() / 40 + 512);
    text += "IHAVE " + article.messageId + "\r\n";
    if (!SendAll(text))
        return false;
    std::string reply;
    if (!ReadLine(reply))
        return false;
    if (reply.rfind("335", 0) != 0) {
        lastReply_ = reply;
        return false;
    }
    text.clear();
    text += "Path: hz-tests!not-for-mail\r\n";
    text += "From: " + article.from + "\r\n";
    text += "Newsgroups: " + article.newsgroups + "\r\n";
    text += "Subject: " + article.subject + "\r\n";
    text += "Message-ID: " + article.messageId + "\r\n";
    text +=
        "Date: " + (article.date.empty() ? "Mon, 01 Jan 2024 12:00:00 GMT" : article.date) + "\r\n";
    for (const auto& [name, value] : article.extraHeaders)
        text += name + ": " + value + "\r\n";
    text += "\r\n";
    AppendStuffed(text, article.body);
    text += ".\r\n";
    if (!SendAll(text) || !ReadLine(reply))
        return false;
    // Set on success too, so LastReply gives the server's verdict on the article either way.
    lastReply_ = reply;
    return reply.rfind("235", 0) == 0;
}

bool InnFeeder::Feed(const std::string& newsgroups, const std::string& subject,
                     const std::string& body) {
    InnArticle article;
    article.newsgroups = newsgroups;
    article.subject = subject;
    article.body = body;
    return Feed(article);
}

// Encodes the whole of data into lines first and splits only between lines, so the bodies joined
// in order form one valid uuencoded file.
std::vector<std::string> UuencodeParts(const std::string& name, std::string_view data, int parts) {
    std::vector<std::string> lines;
    for (size_t offset = 0; offset < data.size(); offset += 45) {
        size_t count = std::min<size_t>(45, data.size() - offset);
        // The leading character gives the number of data bytes: "M" for a full line of 45, which
        // becomes 60 characters. A decoder uses it to discard the zero padding of a short last
        // group.
        std::string line(1, UuChar(static_cast<unsigned>(count)));
        for (size_t i = 0; i < count; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (size_t j = 0; j < 3 && i + j < count; ++j)
                b[j] = static_cast<unsigned char>(data[offset + i + j]);
            // Three bytes become four groups of six bits. "Cat" is 67, 97, 116, giving 16, 54, 5
            // and 52, written as "0V%T".
            line += UuChar(b[0] >> 2);
            line += UuChar(((b[0] & 0x03) << 4) | (b[1] >> 4));
            line += UuChar(((b[1] & 0x0f) << 2) | (b[2] >> 6));
            line += UuChar(b[2] & 0x3f);
        }
        lines.push_back(std::move(line));
    }
    if (parts < 1)
        parts = 1;
    std::vector<std::string> bodies(static_cast<size_t>(parts));
    bodies.front() = "begin 644 " + name + "\n";
    size_t total = lines.size();
    for (size_t k = 0; k < bodies.size(); ++k) {
        // Multiplying before dividing spreads the remainder and leaves no gap: 10 lines in 3 parts
        // split at 0, 3, 6 and 10. With fewer lines than parts some parts get none.
        size_t from = k * total / bodies.size();
        size_t to = (k + 1) * total / bodies.size();
        for (size_t i = from; i < to; ++i)
            bodies[k] += lines[i] + "\n";
    }
    // The zero-length line and "end" close the file. With a single part they land in the same body
    // as the "begin" line.
    bodies.back() += "`\nend\n";
    return bodies;
}

// The order holds part numbers from 1 and may leave some out or repeat them: {3, 1} of three parts
// posts the last, then the first, and never the second. An empty order posts all in sequence.
// Posting stops at the first failure, with the earlier parts already on the server.
bool PostUuencodedBinary(InnFeeder& feeder, const std::string& group, const std::string& name,
                         std::string_view data, int parts, const std::string& subjectPrefix,
                         const std::vector<int>& order) {
    std::vector<std::string> bodies = UuencodeParts(name, data, parts);
    std::vector<int> sequence = order;
    if (sequence.empty())
        for (int k = 1; k <= static_cast<int>(bodies.size()); ++k)
            sequence.push_back(k);
    for (int k : sequence) {
        if (k < 1 || k > static_cast<int>(bodies.size()))
            return false;
        InnArticle article;
        article.newsgroups = group;
        article.subject = subjectPrefix + name + " (" + std::to_string(k) + "/" +
                          std::to_string(bodies.size()) + ")";
        article.body = bodies[static_cast<size_t>(k - 1)];
        if (!feeder.Feed(article))
            return false;
    }
    return true;
}

// Returns an empty string when all went in, otherwise the reply that stopped the lowest-numbered
// failing connection. The other connections carry on after one fails, so part of the articles may
// be there.
std::string FeedSmallArticles(const InnServer& server, const std::string& group, int count) {
    constexpr int kConnections = 3;
    std::vector<std::thread> feeders;
    std::vector<std::string> failures(kConnections);
    for (int t = 0; t < kConnections; ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before the function
        // returns.
        feeders.emplace_back([&, t] {
            InnFeeder feeder(server);
            // Each connection takes every third article: the second one feeds 1, 4, 7 and so on,
            // so none is sent twice.
            for (int i = t; i < count; i += kConnections) {
                InnArticle article;
                article.newsgroups = group;
                // Twenty articles make up one picture: article 45 is "beach2.jpg (6/20)".
                article.subject = "Holiday pictures - beach" + std::to_string(i / 20) + ".jpg (" +
                                  std::to_string(i % 20 + 1) + "/20)";
                article.from = "Poster " + std::to_string(i % 97) + " <poster@example.com>";
                article.body = "x\n";
                if (!feeder.Feed(article)) {
                    // Each thread writes only its own slot of a vector that is already full size,
                    // so no lock is needed.
                    failures[static_cast<size_t>(t)] = feeder.LastReply();
                    return;
                }
            }
        });
    }
    for (auto& f : feeders)
        f.join();
    for (const auto& failure : failures)
        if (!failure.empty())
            return failure;
    return {};
}
