/*
 * Exercises a server store on real temporary folders, where a server is a folder ending in .NGF
 * that holds Settings.ini, groups.txt and a .NGF folder for each subscribed group. The tests write
 * through the store, then look at the raw files, at the store's own read methods, or at a
 * TLiteNNTP filled by ConfigureNNTPFromServer. Several refusals are also checked by listing the
 * work folder before and after the call. The fixture points XDG_DATA_HOME at a second temporary
 * folder, so that deleted servers and groups can be looked for there.
 */
#include "store/TServerStore.h"

#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "support/TempFolder.h"
#include "util/IniFile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Every entry under folder, relative, so a test can show nothing changed.
std::set<std::string> Tree(const std::string& folder) {
    // The set sorts the entries, so two listings compare equal whatever order the iterator gives.
    // It holds names only: a file whose content changed does not show here.
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        entries.insert(fs::relative(e.path(), folder).string());
    return entries;
}

class TServerStoreTest : public ::testing::Test {
  protected:
    // Deleting and unsubscribing go to the desktop trash; keep it inside
    // the test's own folder.
    void SetUp() override {
        // The value is copied into a string before setenv, since the pointer getenv returns may
        // not outlast a change of the variable.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        setenv("XDG_DATA_HOME", trash_.Path().c_str(), 1);
    }
    void TearDown() override {
        // Unset and empty are different states, so a variable that was absent is removed again
        // instead of being set to an empty text.
        if (oldDataHome_)
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    // Where the desktop trash keeps an entry. The plain name is enough because the trash folder is
    // new for each test, so no earlier entry can force another name.
    std::string Trashed(const std::string& name) const { return trash_ / ("Trash/files/" + name); }

    TempFolder work_;
    TempFolder trash_;
    // Must stay declared after work_: members are built in the order of declaration, and this
    // initializer reads the folder's path.
    TServerStore store_{work_.Path()};

  private:
    // Empty when the variable was not set before the test.
    std::optional<std::string> oldDataHome_;
};

TEST_F(TServerStoreTest, PathOperations) {
    // The expected paths are plain joins, which relies on the temporary path ending in a
    // separator.
    const std::string w = work_.Path();
    EXPECT_EQ(store_.WorkFolder(), w);
    EXPECT_EQ(store_.GetServerFolder("news"), w + "news.NGF/");
    EXPECT_EQ(store_.GetGroupFolder("news", "alt.binaries.test"),
              w + "news.NGF/alt.binaries.test.NGF/");
    EXPECT_EQ(store_.GetServerSettingsFile("news"), w + "news.NGF/Settings.ini");
    EXPECT_EQ(store_.GetGroupListFile("news"), w + "news.NGF/groups.txt");
    // A work folder given without its separator gets one.
    EXPECT_EQ(TServerStore("/srv").GetServerFolder("a"), "/srv/a.NGF/");
}

TEST_F(TServerStoreTest, NamesThatWouldChangeWhatAPathALineOrATerminalDoes) {
    // The length 3 keeps the zero byte inside the name; from the bare literal the string would end
    // after "a" and be a valid name.
    for (const std::string& bad :
         {std::string(""), std::string("."), std::string(".."), std::string("..."),
          std::string(".x"), std::string("a/b"), std::string("/"), std::string("a\0b", 3),
          std::string("a\rb"), std::string("a\nb"), std::string("a\x1b[31mb"), std::string("a\tb"),
          std::string("a\x7f")})
        EXPECT_FALSE(TServerStore::IsValidName(bad)) << bad;
    // A dot may end a name though it may not begin one, and spaces and bytes above 0x7f pass, so
    // UTF-8 names can be used.
    for (const char* good :
         {"news", "alt.binaries.test", "x.", "a b", "News Server 1", "caf\xc3\xa9"})
        EXPECT_TRUE(TServerStore::IsValidName(good)) << good;
}

TEST_F(TServerStoreTest, RefusedNamesNeverTouchTheDisk) {
    // A real server is needed so that Subscribe or RenameServer on "news" can fail only because of
    // the other name.
    ASSERT_TRUE(store_.CreateServer("news", "h", "119"));
    const auto before = Tree(work_.Path());
    for (const std::string& bad :
         {std::string(""), std::string(".."), std::string("../evil"), std::string("a\0b", 3),
          std::string("s\nx"), std::string("\x1b]0;title\x07"), std::string(".hidden")}) {
        // The whole list is evaluated, left to right, before the first result is checked, so all
        // nine calls have run for this name by then.
        for (const cStoreResult& result :
             {store_.CreateServer(bad, "h", "1"), store_.ChangeServer(bad, "h", "1", true, "5"),
              store_.RenameServer("news", bad), store_.RenameServer(bad, "x"),
              store_.DeleteServer(bad), store_.Subscribe("news", bad),
              store_.Subscribe(bad, "alt.test"), store_.Unsubscribe("news", bad),
              store_.StoreGroupList(bad, {"a"})}) {
            EXPECT_FALSE(result.ok);
            EXPECT_FALSE(result.message.empty());
        }
    }
    EXPECT_EQ(Tree(work_.Path()), before);
    // "../evil" would land beside the work folder, where Tree does not look. The path ends in a
    // separator, so the first parent_path only strips that and the second gives the folder above.
    EXPECT_FALSE(fs::exists(fs::path(work_.Path()).parent_path().parent_path() / "evil.NGF"));
    EXPECT_FALSE(store_.IsSubscribed("news", ".."));
    EXPECT_EQ(store_.ListSubscribedGroups(".."), Names{});
}

TEST_F(TServerStoreTest, ListingTakesNgfFoldersSortedWithoutRegardToCase) {
    // Four of these eight are servers. The suffix has to be .NGF in capitals and at the very end,
    // and a leading dot rules a folder out; the plain file made below does not count either.
    for (const char* folder : {"zeta.NGF", "Alpha.NGF", "news.example.net.NGF", "beta.NGF",
                               ".hidden.NGF", "lower.ngf", "nosuffix", "beta.NGF.old"})
        fs::create_directory(work_ / folder);
    TempFolder::WriteFile(work_ / "plain.NGF", "");
    EXPECT_EQ(store_.ListServers(), (Names{"Alpha", "beta", "news.example.net", "zeta"}));
    // The same folder lists the same way every time.
    EXPECT_EQ(store_.ListServers(), store_.ListServers());

    // Names equal but for case are both listed, with "Alpha" first, so the order between them is
    // settled too. This needs a file system that tells the two apart.
    fs::create_directory(work_ / "alpha.NGF");
    EXPECT_EQ(store_.ListServers(), (Names{"Alpha", "alpha", "beta", "news.example.net", "zeta"}));

    // A work folder that is not there reads as having no servers.
    EXPECT_EQ(TServerStore(work_ / "missing/").ListServers(), Names{});
}

TEST_F(TServerStoreTest, CreatedServerHoldsHostAndPortOnly) {
    ASSERT_TRUE(store_.CreateServer("news", "news.example.net", "119"));
    // The exact text shows that no fetch keys are written, so the limit and the 2500 read next are
    // defaults supplied by the reading.
    EXPECT_EQ(TempFolder::ReadFile(store_.GetServerSettingsFile("news")),
              "[Server]\nHost=news.example.net\nPort=119\n");
    const cServerSettings limit = store_.ReadServerSettings("news");
    EXPECT_TRUE(limit.FetchLimit);
    EXPECT_EQ(limit.FetchCount, 2500);

    TLiteNNTP nntp;
    EXPECT_TRUE(ConfigureNNTPFromServer(store_, "news", nntp));
    EXPECT_EQ(nntp.Server(), "news.example.net");
    EXPECT_EQ(nntp.Port(), 119);
    EXPECT_EQ(store_.ListServers(), Names{"news"});
}

TEST_F(TServerStoreTest, ConfigureNNTPFromServerJudgesTheSettings) {
    ASSERT_TRUE(store_.CreateServer("text", "h.example", "abc")); // stored as 119
    ASSERT_TRUE(store_.CreateServer("negative", "h.example", "-1"));
    ASSERT_TRUE(store_.CreateServer("nohost", "", "119"));
    ASSERT_TRUE(store_.CreateServer("zero", "10.0.0.1", "0"));
    fs::create_directory(work_ / "bare.NGF"); // no Settings.ini at all
    fs::create_directory(work_ / "hex.NGF");
    // Written by hand to bring in CRLF line ends and a hexadecimal port: 0x77 is 7 * 16 + 7 = 119.
    TempFolder::WriteFile(store_.GetServerSettingsFile("hex"),
                          "[Server]\r\nHost=h\r\nPort=0x77\r\n");

    // Usable means a host that is not empty and a port that is not negative: 0 passes and -1 does
    // not. A missing file, a missing server and a refused name all read as an empty host with port
    // 119.
    const struct {
        const char* server;
        bool usable;
        const char* host;
        int32_t port;
    } cases[] = {
        {"text", true, "h.example", 119}, {"negative", false, "h.example", -1},
        {"nohost", false, "", 119},       {"zero", true, "10.0.0.1", 0},
        {"bare", false, "", 119},         {"hex", true, "h", 119},
        {"missing", false, "", 119},      {"..", false, "", 119},
    };
    for (const auto& c : cases) {
        TLiteNNTP nntp;
        // Values that no case expects, so a field left untouched would show. Host and port are set
        // even when the answer is false, which means a caller has to look at the return value.
        nntp.SetServer("stale");
        nntp.SetPort(1);
        EXPECT_EQ(ConfigureNNTPFromServer(store_, c.server, nntp), c.usable) << c.server;
        EXPECT_EQ(nntp.Server(), c.host) << c.server;
        EXPECT_EQ(nntp.Port(), c.port) << c.server;
    }
}

TEST_F(TServerStoreTest, ADuplicateServerIsRefusedAndKeepsItsSettings) {
    ASSERT_TRUE(store_.CreateServer("news", "first.example", "119"));
    ASSERT_TRUE(store_.Subscribe("news", "alt.test"));
    // Host and port both differ from the first call, so settings overwritten by the refused one
    // would be seen below.
    const cStoreResult again = store_.CreateServer("news", "second.example", "120");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, "A server named 'news' already exists.");
    TLiteNNTP nntp;
    ConfigureNNTPFromServer(store_, "news", nntp);
    EXPECT_EQ(nntp.Server(), "first.example");
    EXPECT_TRUE(store_.IsSubscribed("news", "alt.test"));
}

TEST_F(TServerStoreTest, CreatingAServerCompletesOrLeavesNothing) {
    ASSERT_TRUE(store_.CreateServer("kept", "h.example", "119"));
    const auto before = Tree(work_.Path());
    const struct {
        std::string name;
        std::string host;
        std::string message; // the start of it
    } cases[] = {
        {"s", "h\nx", "This host name cannot be used"},
        {"s", "h\rx", "This host name cannot be used"},
        {"s", "\x1b[2Jh", "This host name cannot be used"},
        // Longer than a file name may be: the move into place fails.
        {std::string(300, 'n'), "h", "Unable to write to " + work_.Path()},
        {"kept", "other.example", "A server named 'kept' already exists."},
    };
    for (const auto& c : cases) {
        const cStoreResult result = store_.CreateServer(c.name, c.host, "119");
        EXPECT_FALSE(result.ok) << c.name;
        // Only the start is compared, so a case need not spell out the whole path or sentence.
        EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
        // The name of 300 letters passes the character checks and fails at the file system, which
        // commonly allows 255 bytes. By then a folder has been prepared, so equal trees also show
        // that it was removed.
        EXPECT_EQ(Tree(work_.Path()), before) << c.name; // no half-made or hidden folder
    }
    // Tree compares names, not contents, so the server that the last case collided with is read
    // back as well.
    EXPECT_EQ(store_.ReadServerSettings("kept").Host, "h.example");
    // Refused up front, the name stays free.
    EXPECT_TRUE(store_.CreateServer("s", "h.example", "119"));
}

TEST_F(TServerStoreTest, SettingsTravelAsOneValue) {
    // Fields not given here keep the defaults of cServerSettings, among them a connection count
    // the store accepts.
    const auto settings = [](std::string host, int32_t port, bool limit, int32_t count) {
        cServerSettings made;
        made.Host = std::move(host);
        made.Port = port;
        made.FetchLimit = limit;
        made.FetchCount = count;
        return made;
    };
    // Limit off and a count of 7 both differ from the defaults, so the reads below can tell
    // dropped values from stored ones.
    ASSERT_TRUE(store_.CreateServer("news", settings("h.example", 563, false, 7)));
    // A new server holds its address only; the fetch keys read as defaults.
    cServerSettings read = store_.ReadServerSettings("news");
    EXPECT_EQ(read.Host, "h.example");
    EXPECT_EQ(read.Port, 563);
    EXPECT_TRUE(read.FetchLimit);
    EXPECT_EQ(read.FetchCount, 2500);

    // Unlike creating, writing stores the fetch keys as well, so the limit stays off and 42 comes
    // back.
    ASSERT_TRUE(store_.WriteServerSettings("news", settings("n.example", 119, false, 42)));
    read = store_.ReadServerSettings("news");
    EXPECT_EQ(read.Host, "n.example");
    EXPECT_FALSE(read.FetchLimit);
    EXPECT_EQ(read.FetchCount, 42);

    const std::string file = TempFolder::ReadFile(store_.GetServerSettingsFile("news"));
    // Written as it stands, this host would end its line and put a second Port key into the file.
    // The refusal has to come before anything is written, hence the comparison of the whole text.
    const cStoreResult refused =
        store_.WriteServerSettings("news", settings("a\nPort=1", 119, true, 1));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(TempFolder::ReadFile(store_.GetServerSettingsFile("news")), file);
}

TEST_F(TServerStoreTest, ConnectionCountIsKeptInRange) {
    cServerSettings settings;
    settings.Host = "h.example";
    ASSERT_TRUE(store_.CreateServer("news", settings));
    // Creating writes no Connections key; 4 is what an absent one reads as.
    EXPECT_EQ(store_.ReadServerSettings("news").Connections, 4);
    // A changed address keeps the count the user chose.
    settings.Connections = 12;
    ASSERT_TRUE(store_.WriteServerSettings("news", settings));
    // ChangeServer takes no connection count, so the stored one has to be carried over; were it
    // not, 12 would fall back to 4.
    ASSERT_TRUE(store_.ChangeServer("news", "n.example", "119", true, "10"));
    EXPECT_EQ(store_.ReadServerSettings("news").Connections, 12);

    // The range is 1 to 50, and 0 and 51 lie just outside it. Such values are refused here, not
    // adjusted. "other" is a free name with a good host, so only the count can be the cause.
    for (const int32_t outside : {0, 51, -3}) {
        settings.Connections = outside;
        EXPECT_FALSE(store_.WriteServerSettings("news", settings).ok) << outside;
        EXPECT_FALSE(store_.CreateServer("other", settings).ok) << outside;
    }
    EXPECT_EQ(store_.ReadServerSettings("news").Connections, 12);

    // A hand-edited file is read within the range.
    const struct {
        const char* written;
        int32_t read;
    } edited[] = {{"0", 1}, {"99", 50}, {"x", 4}, {"7", 7}};
    // A number outside the range moves to the nearer limit, 0 to 1 and 99 to 50, while text that
    // is no number gives the default 4.
    for (const auto& [written, read] : edited) {
        TempFolder::WriteFile(store_.GetServerSettingsFile("news"),
                              std::string("[Server]\nHost=h.example\nConnections=") + written +
                                  "\n");
        EXPECT_EQ(store_.ReadServerSettings("news").Connections, read) << written;
    }
}

// Level, fill-only and quota: absent keys read as level 0, a server of its
// own, no quota; a change of address keeps them; values out of range are
// refused, and a hand-edited file reads within the range.
TEST_F(TServerStoreTest, LevelFillOnlyAndQuotaAreKept) {
    cServerSettings settings;
    settings.Host = "h.example";
    ASSERT_TRUE(store_.CreateServer("news", settings));
    EXPECT_EQ(TempFolder::ReadFile(store_.GetServerSettingsFile("news")),
              "[Server]\nHost=h.example\nPort=119\n");
    cServerSettings read = store_.ReadServerSettings("news");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::tuple{read.Level, read.FillOnly, read.QuotaGB}), (std::tuple{0, false, 0}));

    settings.Level = 3;
    settings.FillOnly = true;
    settings.QuotaGB = 500;
    ASSERT_TRUE(store_.WriteServerSettings("news", settings));
    // This call names neither level, fill-only nor quota, so all three must survive the rewriting
    // of the file.
    ASSERT_TRUE(store_.ChangeServer("news", "n.example", "119", true, "10"));
    read = store_.ReadServerSettings("news");
    EXPECT_EQ((std::tuple{read.Level, read.FillOnly, read.QuotaGB}), (std::tuple{3, true, 500}));

    // Each pair breaks one value and leaves the other valid, so neither check can stand in for the
    // other. Levels run from 0 to 99, and a quota may not be negative.
    for (const auto& [level, quota] : {std::pair{-1, 0}, std::pair{100, 0}, std::pair{0, -5}}) {
        settings.Level = level;
        settings.QuotaGB = quota;
        EXPECT_FALSE(store_.WriteServerSettings("news", settings).ok) << level << " " << quota;
    }
    TempFolder::WriteFile(store_.GetServerSettingsFile("news"),
                          "[Server]\nHost=h.example\nLevel=250\nQuotaGB=-9\nFillOnly=x\n");
    // Level 250 comes down to 99 and quota -9 up to 0, while "x" as a switch reads as off.
    read = store_.ReadServerSettings("news");
    EXPECT_EQ((std::tuple{read.Level, read.FillOnly, read.QuotaGB}), (std::tuple{99, false, 0}));
}

TEST_F(TServerStoreTest, ChangingAServerWritesAllItsKeys) {
    ASSERT_TRUE(store_.CreateServer("news", "old.example", "119"));
    // The count "x" is no number and is stored as 2500, even with the limit off.
    ASSERT_TRUE(store_.ChangeServer("news", "new.example", "563", false, "x"));
    // Comparing the whole text fixes the order of the keys and shows those the call did not name
    // at their defaults. A setting added to what the store writes has to be added here too.
    EXPECT_EQ(TempFolder::ReadFile(store_.GetServerSettingsFile("news")),
              "[Server]\nHost=new.example\nPort=563\nFetchLimit=0\nFetchCount=2500\nTLS=0\nUser=\n"
              "TrustedFingerprint=\nConnections=4\nLevel=0\nFillOnly=0\nQuotaGB=0\n");
    EXPECT_FALSE(store_.ReadServerSettings("news").FetchLimit);

    ASSERT_TRUE(store_.ChangeServer("news", "new.example", "563", true, "100"));
    const cServerSettings limit = store_.ReadServerSettings("news");
    EXPECT_TRUE(limit.FetchLimit);
    EXPECT_EQ(limit.FetchCount, 100);
}

TEST_F(TServerStoreTest, TheCountIsKeptWhileTheLimitIsOff) {
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    // The switch and the count are separate values: turning the limit off neither clears the 42
    // nor puts 2500 in its place.
    ASSERT_TRUE(store_.ChangeServer("news", "h.example", "119", false, "42"));
    const cServerSettings limit = store_.ReadServerSettings("news");
    EXPECT_FALSE(limit.FetchLimit);
    EXPECT_EQ(limit.FetchCount, 42);
}

TEST_F(TServerStoreTest, ACountBelowOneReadsAsTheDefault) {
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    // The change itself succeeds and the correction shows on reading. Unlike the connection count,
    // a value too low becomes the default and not the lowest allowed number. The last one is the
    // smallest 32-bit integer.
    for (const char* count : {"0", "-5", "-2147483648"}) {
        ASSERT_TRUE(store_.ChangeServer("news", "h.example", "119", true, count));
        EXPECT_EQ(store_.ReadServerSettings("news").FetchCount, 2500) << count;
    }
}

TEST_F(TServerStoreTest, ChangingAMissingServerReportsTheSettingsFile) {
    const cStoreResult result = store_.ChangeServer("gone", "h", "119", true, "2500");
    EXPECT_FALSE(result.ok);
    // The message names the file that could not be written, not the missing server.
    EXPECT_EQ(result.message, "Unable to write to " + store_.GetServerSettingsFile("gone"));
    EXPECT_FALSE(fs::exists(work_ / "gone.NGF")); // its folder is not created
}

TEST_F(TServerStoreTest, CreatingWithoutAWorkFolderReportsTheSettingsFile) {
    // Two levels are missing here, and the last check shows that the store creates neither of them
    // on its way to a server folder.
    TServerStore store(work_ / "missing/NewsDB/");
    const cStoreResult result = store.CreateServer("news", "h", "119");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Unable to write to " + store.GetServerSettingsFile("news"));
    EXPECT_FALSE(fs::exists(work_ / "missing"));
}

TEST_F(TServerStoreTest, RenamingMovesEverythingWithTheServer) {
    ASSERT_TRUE(store_.CreateServer("old", "h.example", "119"));
    ASSERT_TRUE(store_.Subscribe("old", "alt.test"));
    ASSERT_TRUE(store_.StoreGroupList("old", {"alt.test", "misc.test"}));
    // Settings, subscriptions and group list all lie inside the server's folder, so moving that
    // one folder takes them along.
    ASSERT_TRUE(store_.RenameServer("old", "New Name"));
    EXPECT_EQ(store_.ListServers(), Names{"New Name"});
    EXPECT_EQ(store_.ListSubscribedGroups("New Name"), Names{"alt.test"});
    EXPECT_EQ(store_.LoadGroupList("New Name"), (Names{"alt.test", "misc.test"}));
    TLiteNNTP nntp;
    EXPECT_TRUE(ConfigureNNTPFromServer(store_, "New Name", nntp));
    // Same name: nothing to do.
    EXPECT_TRUE(store_.RenameServer("New Name", "New Name"));
}

TEST_F(TServerStoreTest, RenamingOntoAnotherServerChangesNothing) {
    ASSERT_TRUE(store_.CreateServer("a", "a.example", "119"));
    ASSERT_TRUE(store_.CreateServer("b", "b.example", "119"));
    fs::create_directory(work_ / "empty.NGF"); // rename(2) would replace it
    const auto before = Tree(work_.Path());
    // "b" holds a settings file, so the system's own rename would refuse it as not empty. "empty"
    // is the case that needs the store to guard the target itself.
    for (const char* target : {"b", "empty"}) {
        const cStoreResult result = store_.RenameServer("a", target);
        EXPECT_FALSE(result.ok) << target;
        EXPECT_EQ(result.message, std::string("A server named '") + target + "' already exists.");
    }
    EXPECT_FALSE(store_.RenameServer("missing", "c").ok);
    EXPECT_EQ(Tree(work_.Path()), before);
}

TEST_F(TServerStoreTest, AServerExistsWhileItsFolderIsThere) {
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    TempFolder::WriteFile(work_ / "file.NGF", "");
    fs::create_directories(work_ / "a/b.NGF"); // reachable only through "a/b"
    EXPECT_TRUE(store_.ServerExists("news"));
    // Each name fails for its own reason: a plain file, nothing there, a separator in the name, an
    // empty name, and dots.
    for (const char* name : {"file", "missing", "a/b", "", ".."})
        EXPECT_FALSE(store_.ServerExists(name)) << name;
    ASSERT_TRUE(store_.DeleteServer("news"));
    EXPECT_FALSE(store_.ServerExists("news"));
}

TEST_F(TServerStoreTest, DeletingGoesToTheTrashAndARecreatedServerStartsEmpty) {
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    ASSERT_TRUE(store_.Subscribe("news", "alt.test"));
    ASSERT_TRUE(store_.StoreGroupList("news", {"alt.test"}));
    ASSERT_TRUE(store_.DeleteServer("news"));
    EXPECT_EQ(store_.ListServers(), Names{});
    // The folder is moved whole, so its groups and list are found beneath it in the trash and
    // could be brought back together.
    EXPECT_TRUE(fs::is_directory(Trashed("news.NGF/alt.test.NGF")));
    EXPECT_TRUE(fs::exists(Trashed("news.NGF/groups.txt")));

    // The same name again: subscriptions or a group list left behind by the deleted server would
    // turn up in the new one.
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    EXPECT_EQ(store_.ListSubscribedGroups("news"), Names{});
    EXPECT_EQ(store_.LoadGroupList("news"), Names{});
    // Recycling what is no longer there passes quietly.
    ASSERT_TRUE(store_.DeleteServer("news"));
    EXPECT_TRUE(store_.DeleteServer("news"));
}

// The group list keeps real names only and says how many; a list that
// cannot be read says so in the store's words.
TEST_F(TServerStoreTest, GroupListSkipsBlankNamesAndReportsAnUnreadableFile) {
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    size_t stored = 0;
    // Six names go in and two are kept. The empty, space and tab names are blank, and "a\nb" would
    // read back as two groups. The count reported is of names written, not of names passed.
    ASSERT_TRUE(
        store_.StoreGroupList("news", {"alt.test", "", " ", "a\nb", "\t", "misc.test"}, &stored));
    EXPECT_EQ(stored, 2u);
    std::string error;
    EXPECT_EQ(store_.LoadGroupList("news", &error), (Names{"alt.test", "misc.test"}));
    EXPECT_EQ(error, "");

    fs::remove(store_.GetGroupListFile("news"));
    EXPECT_EQ(store_.LoadGroupList("news", &error), Names{});
    EXPECT_EQ(error, ""); // never fetched: simply empty
    // A folder in the file's place makes reading fail even for root, whom permissions would not
    // stop. This is told apart from the missing file above, which leaves the error empty.
    fs::create_directory(store_.GetGroupListFile("news"));
    EXPECT_EQ(store_.LoadGroupList("news", &error), Names{});
    EXPECT_EQ(error, "Unable to read " + store_.GetGroupListFile("news"));
}

TEST_F(TServerStoreTest, SubscribingAndUnsubscribing) {
    ASSERT_TRUE(store_.CreateServer("news", "h.example", "119"));
    EXPECT_FALSE(store_.IsSubscribed("news", "alt.test"));
    ASSERT_TRUE(store_.Subscribe("news", "alt.test"));
    ASSERT_TRUE(store_.Subscribe("news", "alt.binaries.pictures"));
    EXPECT_TRUE(store_.IsSubscribed("news", "alt.test"));
    // A second subscription finds the folder and creates nothing.
    const auto before = Tree(work_.Path());
    EXPECT_TRUE(store_.Subscribe("news", "alt.test"));
    EXPECT_EQ(Tree(work_.Path()), before);
    // Subscribed in the opposite order, so this shows that the listing is sorted.
    EXPECT_EQ(store_.ListSubscribedGroups("news"), (Names{"alt.binaries.pictures", "alt.test"}));

    ASSERT_TRUE(store_.Unsubscribe("news", "alt.test"));
    EXPECT_FALSE(store_.IsSubscribed("news", "alt.test"));
    // Only the group's own folder was moved, so it lies directly in the trash without the server's
    // folder around it.
    EXPECT_TRUE(fs::is_directory(Trashed("alt.test.NGF")));
    EXPECT_EQ(store_.ListSubscribedGroups("news"), Names{"alt.binaries.pictures"});
    // The group is already gone, and asking again still counts as success.
    EXPECT_TRUE(store_.Unsubscribe("news", "alt.test"));

    // Subscribing must not bring a server folder into being, since it would then be listed as a
    // server without settings.
    const cStoreResult noServer = store_.Subscribe("gone", "alt.test");
    EXPECT_FALSE(noServer.ok);
    EXPECT_FALSE(fs::exists(work_ / "gone.NGF"));
}

TEST_F(TServerStoreTest, GroupListIsStoredWithCrLfAndReplacedWhole) {
    ASSERT_TRUE(store_.CreateServer("news", "h", "119"));
    ASSERT_TRUE(store_.StoreGroupList("news", {"a.b", "c.d", "e.f"}));
    EXPECT_EQ(TempFolder::ReadFile(store_.GetGroupListFile("news")), "a.b\r\nc.d\r\ne.f\r\n");
    // Shorter than the list before it, so any rest of the old text would show. The name with a
    // line break is left out, while the good one beside it is still stored.
    ASSERT_TRUE(store_.StoreGroupList("news", {"bad\r\nname", "x.y"}));
    EXPECT_EQ(TempFolder::ReadFile(store_.GetGroupListFile("news")), "x.y\r\n");
    // An empty list leaves an empty file in place; the file is not removed.
    ASSERT_TRUE(store_.StoreGroupList("news", {}));
    EXPECT_EQ(TempFolder::ReadFile(store_.GetGroupListFile("news")), "");

    const cStoreResult noFolder = store_.StoreGroupList("gone", {"a"});
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.message, "Unable to write to " + store_.GetGroupListFile("gone"));
}

TEST_F(TServerStoreTest, GroupListReadsEveryLineEnd) {
    ASSERT_TRUE(store_.CreateServer("news", "h", "119"));
    EXPECT_EQ(store_.LoadGroupList("news"), Names{}); // no file yet
    // CRLF, LF and a lone CR each end one line, and a last line without an end still counts. In
    // "a.b\n\r\nc.d\r\r\n" the LF ends a.b, CRLF ends an empty line, CR ends c.d, and CRLF ends
    // another empty line. Blank lines are kept on reading, though StoreGroupList leaves them out.
    const struct {
        const char* content;
        Names names;
    } cases[] = {
        {"a.b\r\nc.d\r\n", {"a.b", "c.d"}},
        {"a.b\nc.d\n", {"a.b", "c.d"}},
        {"a.b\rc.d\r", {"a.b", "c.d"}},
        {"a.b\r\nc.d", {"a.b", "c.d"}},
        {"a.b\n\r\nc.d\r\r\n", {"a.b", "", "c.d", ""}},
        {"", {}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        // Written past the store, because StoreGroupList ends its lines with CRLF and could not
        // produce the other cases.
        TempFolder::WriteFile(store_.GetGroupListFile("news"), c.content);
        EXPECT_EQ(store_.LoadGroupList("news"), c.names) << c.content;
    }
}

} // namespace
