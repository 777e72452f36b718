#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The private news server that scripts/inn-server started for this test run,
// as its "export" lines describe it (HZ_NNTP_HOST, HZ_NNTP_PORT, HZ_INN_*).
//
//   InnServer inn;
//   if (!inn.Configured()) GTEST_SKIP() << InnServer::kSkipMessage;
//   std::string group = inn.UniqueGroupName("xover");
//   ASSERT_TRUE(inn.CreateGroup(group));
//   InnFeeder feeder(inn);
//   InnArticle a;  a.newsgroups = group;  a.subject = "hello";  a.body = "line\n";
//   ASSERT_TRUE(feeder.Feed(a)) << feeder.LastReply();
//
// Test cases of one run may execute in parallel processes against the same
// server, so each test works in groups of its own (UniqueGroupName).
class InnServer {
  public:
    static constexpr const char* kSkipMessage =
        "no news server: run the tests through scripts/test, or eval the output of "
        "scripts/inn-server start DIR first";

    InnServer(); // reads the environment
    // Instance 2 is a second server of the same run (HZ_NNTP2_*, HZ_INN2_*),
    // e.g. a fill server beside the first; scripts/test starts both.
    explicit InnServer(int instance);

    bool Configured() const { return configured_; }
    const std::string& Host() const { return host_; }
    int32_t Port() const { return port_; }
    const std::string& Home() const { return home_; }
    const std::string& ConfFile() const { return conf_; }
    const std::string& NntpInSocket() const { return nntpin_; }

    // The encrypted reader port: TLS from the first byte, a certificate for
    // localhost and 127.0.0.1 from a CA made at start (TlsCaFile, never in
    // the system's trust store), reading only after AUTHINFO with User and
    // Password. TlsPort() is 0 when the server has none.
    int32_t TlsPort() const { return tlsPort_; }
    const std::string& TlsCaFile() const { return tlsCaFile_; }
    const std::string& TlsFingerprint() const { return tlsFingerprint_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }

    // A group name no other test (process) of this run uses, e.g.
    // "hz.test.xover.12345.1".
    std::string UniqueGroupName(std::string_view role) const;

    // Creates the group (ctlinnd newgroup, posting allowed). True when the
    // server accepted it or already had it; error receives ctlinnd's output.
    bool CreateGroup(const std::string& name, std::string* error = nullptr) const;
    // Cancels an article (ctlinnd cancel): it leaves XOVER at once, but the
    // group's low mark stays until RaiseLowMark.
    bool CancelArticle(const std::string& messageId, std::string* error = nullptr) const;
    // What a nightly expiry does to one group: its overview forgets the
    // cancelled articles and GROUP's low mark moves up past them.
    bool RaiseLowMark(const std::string& group, std::string* error = nullptr) const;

  private:
    bool configured_ = false;
    std::string host_;
    int32_t port_ = 0;
    std::string home_;
    std::string conf_;
    std::string nntpin_;
    std::string ctlinnd_;
    int32_t tlsPort_ = 0;
    std::string tlsCaFile_;
    std::string tlsFingerprint_;
    std::string user_;
    std::string password_;
};

// One article to feed. Lines of body are separated by "\n" (a final "\n" is
// optional); the feeder sends them with CR LF and dot-stuffs them.
struct InnArticle {
    std::string newsgroups;
    std::string subject;
    std::string from = "Test Poster <poster@example.com>";
    std::string date;      // empty: "Mon, 01 Jan 2024 12:00:00 GMT"
    std::string messageId; // empty: a fresh unique one, stored here by Feed
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    std::string body;
};

// A connection to the server's local feeding socket (IHAVE). Articles fed
// through one feeder get consecutive numbers in their group, in the order
// they were fed.
class InnFeeder {
  public:
    explicit InnFeeder(const InnServer& server);
    ~InnFeeder();
    InnFeeder(const InnFeeder&) = delete;
    InnFeeder& operator=(const InnFeeder&) = delete;

    // True once the server has stored the article (235). On false,
    // LastReply() holds the server's reply or what went wrong.
    bool Feed(InnArticle& article);
    bool Feed(const std::string& newsgroups, const std::string& subject, const std::string& body);
    const std::string& LastReply() const { return lastReply_; }

  private:
    bool Open();
    bool SendAll(std::string_view data);
    bool ReadLine(std::string& line);

    const InnServer& server_;
    int fd_ = -1;
    std::string pending_;
    std::string lastReply_;
};

// Feeds count small articles (subjects "Holiday pictures - beachN.jpg
// (k/20)", a one-line body) over a few connections at once, for benchmarks:
// their numbering order is not fixed. Empty when all were stored, else the
// server's reply.
std::string FeedSmallArticles(const InnServer& server, const std::string& group, int count);

// The text of "data" uuencoded as file "name" (mode 644) and split into
// "parts" bodies on line boundaries: the first part holds the "begin" line,
// the last the "`" and "end" lines. Lines are joined by "\n".
std::vector<std::string> UuencodeParts(const std::string& name, std::string_view data, int parts);

// Feeds a multi-part binary: part k of n gets the subject
// "<subjectPrefix>name (k/n)" (the prefix may be empty). Parts go out in
// the order 1..n, or in the 1-based order given. In a fresh group that only
// this feeder fills, the i-th article fed gets number i.
bool PostUuencodedBinary(InnFeeder& feeder, const std::string& group, const std::string& name,
                         std::string_view data, int parts,
                         const std::string& subjectPrefix = std::string(),
                         const std::vector<int>& order = {});
