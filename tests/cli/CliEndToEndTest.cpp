// The command-line program as a user runs it: through its executable, with
// a home folder of its own, against the private news server.
#include "CliRunner.h"
#include "store/TQueueLock.h"
#include "store/TServerStore.h"
#include "support/InnServer.h"
#include "support/ScriptedPeer.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"
#include "support/YEncFixtures.h"
#include "util/AppPaths.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace {

// One Ctrl-C (here SIGTERM, which the program takes the same way) while the
// server stalls or trickles: the program ends within a fraction of the 30 s
// time-out and says it was cancelled.
TEST(CliEndToEnd, StopEndsAStalledServerAtOnce) {
    // The script is a function and not a finished peer, because the loop makes a fresh
    // ScriptedPeer per case and has the case fill it before the peer starts.
    struct cCase {
        const char* name;
        std::vector<std::string> args;
        std::function<void(ScriptedPeer&)> script;
    };
    // The first peer sends nothing at all, so the program waits for a greeting. The second answers
    // the list command and then drips 26 characters at 500 ms each, about 13 seconds, without the
    // closing "." line. Bytes keep arriving there, so a time-out counted from the last byte would
    // not end the wait.
    const cCase cases[] = {
        {"fetch, no greeting", {"fetch", "s", "alt.test"}, [](ScriptedPeer&) {}},
        {"groups, trickled list",
         {"groups", "s", "--refresh"},
         [](ScriptedPeer& p) {
             // ExpectLine holds the list back until the program has sent its command; the drip
             // below then falls into the middle of a reply.
             p.Send("200 ready\r\n").ExpectLine().Send("215 list follows\r\n");
             for (char c : std::string("alt.a 1 1 y\r\nalt.b 1 1 y\r\n"))
                 p.Send(std::string(1, c)).Pause(500);
         }},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder home;
        ScriptedPeer peer;
        c.script(peer);
        ASSERT_TRUE(peer.Start());
        // The port goes into the server's entry after Start has succeeded, since the program must
        // be pointed at the port this peer listens on.
        ASSERT_EQ(RunCli(home.Path(), {"add-server", "s", "127.0.0.1", std::to_string(peer.Port())})
                      .ExitCode,
                  0);
        QStringList arguments{"--home", QString::fromStdString(home.Path())};
        for (const std::string& arg : c.args) {
            arguments << QString::fromStdString(arg);
        }
        // RunCli hands back the exit code and output of a finished run. This test has to signal
        // the program while it runs, so it drives a QProcess itself.
        QProcess process;
        process.start(QString::fromStdString(ExecutableFolder() + "halvorn-zarvo-cli"), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        // Up to 1000 rounds of 10 ms wait for the program to reach the peer. A signal sent earlier
        // would hit the program while it starts up, not while it waits for the server.
        for (int waited = 0; !peer.Connected() && waited < 10000; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Connected says no more than that the connection stands. The extra 300 ms let the program
        // get into its wait for the reply before the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The steady clock is used so that a change of the system time during the run cannot bend
        // the measured span.
        const auto stopped = std::chrono::steady_clock::now();
        process.terminate();
        // The 10 s allowed here also lie below the 30 s time-out, so a program that sat the
        // time-out through would fail at this line already.
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(1500));
        // A process that merely died of the signal would print no message. Exit code 1 together
        // with "Cancelled" shows that the program took the signal and wound down by itself.
        EXPECT_EQ(process.exitCode(), 1);
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_NE(err.find("Cancelled"), std::string::npos) << err;
        // The wait must end as a cancellation; a report of a time-out would give the user the
        // wrong reason.
        EXPECT_EQ(err.find("timeout"), std::string::npos) << err;
    }
}

// Exit code 2 stands for a command line that is refused, 1 for a well-formed command that fails,
// and 0 for success. The cases share one home folder and run in order, so later ones build on what
// earlier ones left there.
TEST(CliEndToEnd, RefusesWrongCommandLinesAndReportsFailures) {
    TempFolder home;
    struct cCase {
        std::vector<std::string> Args;
        int ExitCode;
        // An empty text is found at position 0 of any string, so a case with "" here checks its
        // exit code and leaves stderr open.
        std::string ErrContains;
    };
    // No server 's' ever comes to exist here, as both attempts to add it are refused, so an exit
    // code of 2 on it shows that arguments are checked before the server is looked up. Likewise
    // 'colour:red' on 'nowhere' gives 2, while the valid 'parts<=3' gets as far as the missing
    // server and gives 1. The rate 99999999999999999M has digits that fit in 64 bits, but not once
    // multiplied by a million. The cases on 'dead' need the add-server case before them.
    const std::vector<cCase> cases = {
        {{}, 2, "usage:"},
        {{"bogus"}, 2, "unknown command 'bogus'"},
        {{"fetch", "server-only"}, 2, "usage:"},
        {{"--frob", "servers"}, 2, "unknown option '--frob'"},
        // A value typed for an option that does not exist may be a secret.
        {{"servers", "--password=hunter2"}, 2, "unknown option '--password=...'"},
        {{"servers", "-phunter2"}, 2, "unknown option '-p...'"},
        {{"subscribe", "s", "--refresh", "g"}, 2, "usage:"},
        {{"add-server", "s", "localhost", "70000"}, 2, "usage:"},
        {{"set-limit", "s", "maybe"}, 2, "usage:"},
        {{"set-limit", "s", "on", "-5"}, 2, "usage:"},
        {{"fetch", "nowhere", "alt.test"}, 1, "There is no server named 'nowhere'."},
        {{"search", "nowhere", "alt.test", "colour:red"}, 2, "'colour:red' is no criterion"},
        {{"search", "nowhere", "alt.test", "date>=2026-13-01"}, 2, "is no criterion"},
        {{"search", "nowhere", "alt.test", "size<=-5"}, 2, "is no criterion"},
        {{"search", "nowhere", "alt.test", "parts<=3"}, 1, "There is no server named 'nowhere'."},
        {{"download", "nowhere", "alt.test"}, 1, "There is no server named 'nowhere'."},
        {{"subscribed", "nowhere"}, 1, "There is no server named 'nowhere'."},
        {{"add-server", "a/b", "localhost"}, 1, "This name cannot be used"},
        {{"add-server", "s", "h\nx", "119"}, 1, "This host name cannot be used"},
        {{"add-server", "s\x1b[2J", "h"}, 1, "This name cannot be used"},
        {{"rename-server", "nowhere", "x"}, 1, "There is no server named 'nowhere'."},
        {{"delete-server", "nowhere"}, 1, "There is no server named 'nowhere'."},
        {{"set-server", "nowhere", "h"}, 1, "There is no server named 'nowhere'."},
        {{"set-server", "s", "h", "0"}, 2, "usage:"},
        {{"groups", "s", "--match"}, 2, "--match needs a text"},
        {{"subscribed", "s", "--match", "x"}, 2, "belong to the command groups"},
        {{"fetch", "s", "alt.test", "beach"}, 2, "patterns choose what --nzb FILE lists"},
        {{"fetch", "s", "alt.test", "--nzb"}, 2, "--nzb needs a file"},
        {{"download", "s", "alt.test", "--nzb", "x.nzb"}, 2, "--nzb belongs to the command fetch"},
        {{"download-nzb", "s"}, 2, "usage:"},
        {{"download-nzb", "s", "x.nzb", "--releases"}, 2, "--releases belongs to the commands"},
        {{"fetch", "s", "g", "--releases", "--nzb", "x.nzb"}, 2, "do not go together"},
        {{"download", "s", "g", "--incomplete"}, 2, "--incomplete belongs to the command fetch"},
        {{"download", "s", "alt.test", "--limit-rate", "fast"},
         2,
         "--limit-rate needs a rate in bytes per second, such as 500K or 2M"},
        {{"download", "s", "alt.test", "--limit-rate=5G"}, 2, "--limit-rate needs a rate"},
        {{"download", "s", "alt.test", "--limit-rate", "-1"}, 2, "--limit-rate needs a rate"},
        {{"download-nzb", "s", "x.nzb", "--limit-rate=99999999999999999M"},
         2,
         "--limit-rate needs a rate"},
        {{"fetch", "s", "alt.test", "--limit-rate", "500K"},
         2,
         "--limit-rate does not belong to fetch"},
        {{"download-nzb", "nowhere", "x.nzb", "--limit-rate=500K"},
         1,
         "There is no server named 'nowhere'."},
        {{"fetch", "s", "alt.test", "--clear"},
         2,
         "--clear belongs to the commands cache and queue"},
        {{"download", "s", "alt.test", "--resume"}, 2, "--resume belongs to the command queue"},
        {{"queue", "s", "--resume", "--clear"}, 2, "--clear goes alone"},
        {{"queue", "s", "--limit-rate", "5K"}, 2, "go with --resume"},
        {{"queue", "nowhere"}, 1, "There is no server named 'nowhere'."},
        {{"cache", "s", "alt.test", "--no-cache"}, 2, "--no-cache belongs to the command fetch"},
        {{"cache", "s"}, 2, "usage:"},
        {{"cache", "nowhere", "alt.test"}, 1, "There is no server named 'nowhere'."},
        {{"download-nzb", "nowhere", "x.nzb"}, 1, "There is no server named 'nowhere'."},
        // Port 1 on loopback: nobody listens, the connection is refused.
        {{"add-server", "dead", "127.0.0.1", "1"}, 0, ""},
        {{"add-server", "dead", "127.0.0.1", "1"}, 1, "A server named 'dead' already exists."},
        {{"fetch", "dead", "alt.test"}, 1, "Could not connect to server!"},
        {{"groups", "dead", "--refresh"}, 1, "Could not connect!"},
        {{"download", "dead", "alt.test"}, 1, "Could not connect to server!"},
        {{"download-nzb", "dead", "absent.nzb"}, 1, "Unable to read absent.nzb"},
        {{"fetch", "dead", "alt.test", "--nzb", "out.nzb"}, 1, "Could not connect to server!"},
        {{"queue", "dead", "--clear"}, 0, ""},
        {{"queue", "dead"}, 0, "The queue of 'dead' is empty."},
        {{"queue", "dead", "--resume"}, 0, "The queue of 'dead' is empty."},
    };
    for (const cCase& c : cases) {
        std::string line;
        for (const std::string& arg : c.Args) {
            line += " " + arg;
        }
        // All cases run through the same expectations, so the trace carries the command line to
        // tell which one failed.
        SCOPED_TRACE("halvorn-zarvo-cli" + line);
        const cRun run = RunCli(home.Path(), c.Args);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << Describe(run);
        EXPECT_NE(run.Err.find(c.ErrContains), std::string::npos) << Describe(run);
        // Two cases above pass this word as a mistyped option's value. The message may name the
        // option but must not repeat the value, neither after "=" nor glued to a short option.
        EXPECT_EQ(run.Err.find("hunter2"), std::string::npos) << Describe(run);
        // A failed command leaves stdout empty, so a script reading it never takes an error text
        // for a result. Successful cases may print there and are not held to this.
        if (c.ExitCode != 0) {
            EXPECT_EQ(run.Out, "") << Describe(run);
        }
    }
}

// The steps form one chain over the same home folder: each expected listing depends on the
// commands before it, so a step cannot be moved or dropped without changing the expectations
// further down.
TEST(CliEndToEnd, ManagesServersAsTheServersWindowDoes) {
    TempFolder home;
    // Runs a command that is expected to succeed and returns its stdout. It uses EXPECT and not
    // ASSERT because GoogleTest's ASSERT macros return without a value and do not compile in a
    // function that returns one. Steps meant to fail call RunCli directly.
    const auto run = [&home](const std::vector<std::string>& args) {
        const cRun result = RunCli(home.Path(), args);
        EXPECT_EQ(result.ExitCode, 0) << Describe(result);
        return result.Out;
    };
    run({"add-server", "news", "old.example", "119"});
    run({"add-server", "other", "o.example"});
    run({"set-limit", "news", "off", "42"});
    // A new host keeps the port unless one is given, and the fetch limit always.
    run({"set-server", "news", "new.example"});
    // The columns are name, host, port, limit switch and, while the limit is on, its count. The 42
    // set for 'news' is therefore not shown, and 'other' shows what a new server gets: port 119
    // and a limit of 2500.
    EXPECT_EQ(run({"servers"}), "news\tnew.example\t119\toff\nother\to.example\t119\ton\t2500\n");
    run({"set-server", "news", "new.example", "563"});
    run({"subscribe", "news", "alt.test"});
    // The new name has a space in it, and the two listings that follow show that the subscription,
    // host, port and limit moved along with the server.
    run({"rename-server", "news", "News 2"});
    EXPECT_EQ(run({"subscribed", "News 2"}), "alt.test\n");
    EXPECT_EQ(run({"servers"}), "News 2\tnew.example\t563\toff\nother\to.example\t119\ton\t2500\n");

    // TLS moves a default port to the other default; a port of one's own,
    // the account and the limit stay.
    run({"add-server", "tls", "t.example", "--tls", "--user", "reader"});
    run({"set-limit", "tls", "off"});
    run({"set-server", "tls", "t.example", "--no-tls"});
    // 8119 is neither of the two default ports, so the --tls that follows has to leave it alone.
    // Without this step the switch would move the port from 119 to 563.
    run({"set-server", "tls", "t.example", "8119"});
    run({"set-server", "tls", "t.example", "--tls", "--connections", "12"});
    // 0 and 51 lie just outside the range from 1 to 50, and "x" is no number. The Connections=12
    // found in the settings afterwards also shows that the refused commands wrote nothing.
    for (const char* outside : {"0", "51", "x"}) {
        const cRun refused =
            RunCli(home.Path(), {"set-server", "tls", "t.example", "--connections", outside});
        EXPECT_EQ(refused.ExitCode, 2) << outside;
        EXPECT_NE(refused.Err.find("--connections needs a number from 1 to 50"), std::string::npos);
    }
    // The servers listing has no column for TLS, account or connections, so the test reads those
    // from the settings file itself.
    const std::string settings = TempFolder::ReadFile(home.Path() + "NewsDB/tls.NGF/Settings.ini");
    for (const char* line :
         {"Port=8119", "TLS=1", "User=reader", "FetchLimit=0", "Connections=12"}) {
        EXPECT_NE(settings.find(line), std::string::npos) << line << "\n" << settings;
    }
    EXPECT_NE(run({"servers"}).find("tls\tt.example\t8119\toff\n"), std::string::npos);
    // TLS is still on from the command before. Setting 563 by hand puts the port back on a
    // default, so --no-tls in the next step moves it again: 8119, then 563, then 119.
    run({"set-server", "tls", "t.example", "563", "--user", ""});
    run({"set-server", "tls", "t.example", "--no-tls"});
    EXPECT_NE(run({"servers"}).find("tls\tt.example\t119\toff\n"), std::string::npos);
    // Removed here so that the exact listing at the end of the test need not account for it.
    run({"delete-server", "tls"});

    // set-limit writes the limit's keys and nothing else: a Settings.ini
    // without a [Server] section keeps every other line, and one whose
    // section an editor's byte order mark comes before keeps its host.
    for (const std::string& kept : {std::string("Host=h.example\r\n[Proxy]\r\nPort=8080\r\n"),
                                    std::string("\xEF\xBB\xBF[Server]\r\nHost=h.example\r\n")}) {
        const std::string file = home.Path() + "NewsDB/other.NGF/Settings.ini";
        // This replaces the whole file behind the program's back, which is how a hand-edited
        // Settings.ini would reach it.
        TempFolder::WriteFile(file, kept);
        run({"set-limit", "other", "off", "42"});
        const std::string written = TempFolder::ReadFile(file);
        // The prefix check asks for the old content byte for byte, line ends and byte order mark
        // included, so the limit's keys can only come after it.
        EXPECT_TRUE(written.starts_with(kept)) << written;
        EXPECT_NE(written.find("FetchLimit=0\r\nFetchCount=42\r\n"), std::string::npos) << written;
        // "Host=" directly followed by a carriage return would be an empty host entry. The kept
        // line does not match, since "h.example" stands between the two.
        EXPECT_EQ(written.find("Host=\r"), std::string::npos) << written;
    }
    // The file from the last round is still in place, the one with the byte order mark. Its host
    // must be read in spite of the mark, and 119 appears because that file names no port.
    EXPECT_NE(run({"servers"}).find("other\th.example\t119\toff\n"), std::string::npos);

    const cRun taken = RunCli(home.Path(), {"rename-server", "News 2", "other"});
    EXPECT_EQ(taken.ExitCode, 1);
    EXPECT_NE(taken.Err.find("A server named 'other' already exists."), std::string::npos);

    // A stored group list written by hand lets the groups command answer without a server. The two
    // binaries groups differ in the case of their "b", which the matches below rely on.
    TempFolder::WriteFile(home.Path() + "NewsDB/other.NGF/groups.txt",
                          "alt.binaries.x\r\nalt.Binaries.y\r\ncomp.lang\r\n");
    // Matching minds case here: "bin" does not find alt.Binaries.y and "B" finds nothing else. An
    // empty text matches the whole list, and both spellings of the option, with a space and with
    // "=", are covered.
    EXPECT_EQ(run({"groups", "other", "--match", "bin"}), "alt.binaries.x\n");
    EXPECT_EQ(run({"groups", "other", "--match=B"}), "alt.Binaries.y\n");
    EXPECT_EQ(run({"groups", "other", "--match", ""}),
              "alt.binaries.x\nalt.Binaries.y\ncomp.lang\n");

    // Deleting moves the server's folder to the trash with its contents; the groups.txt written
    // above serves as the proof.
    run({"delete-server", "other"});
    EXPECT_EQ(run({"servers"}), "News 2\tnew.example\t563\toff\n");
    EXPECT_TRUE(std::filesystem::exists(home.Path() + "data/Trash/files/other.NGF/groups.txt"));
}

// A server may put escape sequences and line breaks in anything it sends:
// the program prints them escaped, so they neither drive the terminal nor
// split or forge a row of output.
TEST(CliEndToEnd, ControlCharactersFromTheServerArePrintedEscaped) {
    TempFolder home;
    // The peer answers three commands in a fixed order, so a change in what the program asks
    // before the overviews breaks this script and not the escaping. The first row carries a bare
    // line feed and an escape byte in its subject and a bell in its author.
    ScriptedPeer peer;
    // The fetch asks the capabilities first (for compression).
    peer.Send("200 ready\r\n")
        .ExpectLine()
        .Send("500 What?\r\n")
        .ExpectLine()
        .Send("211 2 1 2 g\r\n")
        .ExpectLine()
        .Send("224 follows\r\n"
              "1\tevil\nforged\x1b[2J (1/1)\tme\x07\t\t<a@x>\t\t10\t1\r\n"
              "2\tplain (1/1)\tme\t\t<b@x>\t\t10\t1\r\n.\r\n");
    ASSERT_TRUE(peer.Start());
    ASSERT_EQ(
        RunCli(home.Path(), {"add-server", "s", "127.0.0.1", std::to_string(peer.Port())}).ExitCode,
        0);
    const cRun fetch = RunCli(home.Path(), {"fetch", "s", "g"});
    ASSERT_EQ(fetch.ExitCode, 0) << Describe(fetch);
    const auto rows = Lines(fetch.Out);
    // Rows end in CR LF on the wire, so the bare line feed belongs to the first subject. Printed
    // raw it would make a third line out of the two articles.
    ASSERT_EQ(rows.size(), 2u) << fetch.Out;
    EXPECT_EQ(Fields(rows[0])[0], "evil\\nforged\\x1b[2J (1/1)");
    EXPECT_EQ(Fields(rows[0])[3], "me\\x07");
    // Six fields are the full row, so the escaped characters neither added a column nor swallowed
    // one.
    EXPECT_EQ(Fields(rows[0]).size(), 6u);

    // The second peer puts the escape byte into its refusal of the group. That text reaches the
    // user on stderr as an error message, a different way out than the listing above.
    ScriptedPeer refusing;
    refusing.Send("200 ready\r\n")
        .ExpectLine()
        .Send("500 What?\r\n")
        .ExpectLine()
        .Send("411 \x1b[31mno such group\r\n");
    ASSERT_TRUE(refusing.Start());
    ASSERT_EQ(RunCli(home.Path(), {"add-server", "r", "127.0.0.1", std::to_string(refusing.Port())})
                  .ExitCode,
              0);
    const cRun refused = RunCli(home.Path(), {"fetch", "r", "g"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Err.find('\x1b'), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("411 \\x1b[31mno such group"), std::string::npos) << refused.Err;
}

// A file to post, along with what the listing must later say of it. Data is filled in when it is
// posted, and Articles takes its article numbers in part order.
struct cBinary {
    std::string Name;
    size_t Size;
    int Parts;
    std::string Data;
    std::vector<int64_t> Articles;
};

// Follows one group from posting to unsubscribing. The article numbers fixed while feeding are
// used again by the listing, the incomplete file and the fetch limit, so another post in between
// shifts the expectations of all three.
TEST(CliEndToEnd, FetchesAndDownloadsWhatWasPosted) {
    InnServer inn;
    if (!inn.Configured()) {
        GTEST_SKIP() << InnServer::kSkipMessage;
    }
    const std::string group = inn.UniqueGroupName("cli");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;

    // Sizes off the 45-byte line length; one name starts with a capital so
    // that the order shows case is ignored ("Beta" between "alpha" and
    // "gamma").
    std::vector<cBinary> binaries = {
        {"gamma.jpg", 120001, 5, {}, {}},
        {"alpha.bin", 3000, 1, {}, {}},
        {"Beta.dat", 40000, 3, {}, {}},
    };
    InnFeeder feeder(inn);
    // Numbers in a new group start at 1 and follow the feeding order: gamma.jpg gets 1 to 5,
    // alpha.bin 6 and Beta.dat 7 to 9. The counter stays at 9 after that, as the talk post (10)
    // and the two partial.bin parts (11 and 12) are not counted.
    int32_t article = 0;
    for (size_t i = 0; i < binaries.size(); ++i) {
        cBinary& b = binaries[i];
        // A seed of its own gives each binary different bytes that are the same on every run, so
        // files mixed up with one another would show in the comparison.
        b.Data = RandomBytes(b.Size, 1000 + static_cast<uint32_t>(i));
        ASSERT_TRUE(PostUuencodedBinary(feeder, group, b.Name, b.Data, b.Parts))
            << feeder.LastReply();
        for (int k = 0; k < b.Parts; ++k) {
            b.Articles.push_back(++article);
        }
    }
    // Neither a post that is no part of a binary nor a binary with a part
    // missing is listed.
    ASSERT_TRUE(feeder.Feed(group, "just talk", "hello\n")) << feeder.LastReply();
    const std::vector<std::string> partial = UuencodeParts("partial.bin", RandomBytes(900, 7), 3);
    // Part 2 is left out on purpose. The parts' numbers start at 1 and the vector's index at 0,
    // hence the k - 1.
    for (int k : {1, 3}) {
        ASSERT_TRUE(feeder.Feed(group, "partial.bin (" + std::to_string(k) + "/3)",
                                partial[static_cast<size_t>(k - 1)]))
            << feeder.LastReply();
    }

    TempFolder home;
    const std::string port = std::to_string(inn.Port());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add-server", "inn", inn.Host(), port}, {"subscribe", "inn", group}}) {
        const cRun run = RunCli(home.Path(), args);
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    }
    cRun run = RunCli(home.Path(), {"subscribed", "inn"});
    EXPECT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(run.Out, group + "\n");
    run = RunCli(home.Path(), {"servers"});
    EXPECT_EQ(run.Out, "inn\t" + inn.Host() + "\t" + port + "\ton\t2500\n");

    run = RunCli(home.Path(), {"groups", "inn", "--refresh"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    std::vector<std::string> groups = Lines(run.Out);
    // The server may carry other groups too, so the test looks for its own and does not compare
    // the whole list.
    EXPECT_NE(std::find(groups.begin(), groups.end(), group), groups.end()) << run.Out;
    run = RunCli(home.Path(), {"groups", "inn"}); // from the stored list, no server
    EXPECT_EQ(Lines(run.Out), groups);

    run = RunCli(home.Path(), {"fetch", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    // These are indexes into binaries, which were posted as gamma, alpha, Beta. Sorting by byte
    // value would put "Beta" first, because capital letters come before small ones.
    const size_t expectedOrder[] = {1, 2, 0}; // alpha, Beta, gamma
    for (size_t i = 0; i < 3; ++i) {
        const cBinary& b = binaries[expectedOrder[i]];
        // The fields are caption, number of parts, bytes, author, date and article numbers. The
        // bytes get a lower bound only: uuencoding turns 3 bytes into 4 characters, so the 3000
        // bytes of alpha.bin take over 4000, and the headers add an amount not fixed here.
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 6u) << lines[i];
        EXPECT_EQ(f[0], b.Name + " (1/" + std::to_string(b.Parts) + ")");
        EXPECT_EQ(f[1], std::to_string(b.Parts));
        // The overviews' byte counts: the encoded text and the headers.
        EXPECT_GT(std::stoll(f[2]), static_cast<long long>(b.Size * 4 / 3));
        EXPECT_EQ(f[3], "Test Poster <poster@example.com>");
        EXPECT_EQ(f[4], "2024-01-01T12:00:00");
        // Builds the comma-separated list the row should end with, such as "1,2,3,4,5" for
        // gamma.jpg.
        std::string numbers;
        for (int64_t n : b.Articles) {
            numbers += (numbers.empty() ? "" : ",") + std::to_string(n);
        }
        EXPECT_EQ(f[5], numbers);
    }
    EXPECT_NE(run.Err.find("posts processed, 3 displayed."), std::string::npos) << run.Err;

    // Asked for, the file missing its second part is listed too, marked by
    // its parts seen and a 0 for the part missing; the summary still counts
    // complete files. The rows kept in the cache give it again.
    for (int pass = 0; pass < 2; ++pass) {
        // Two passes run the same command, and the second must give the same four rows now that
        // the first has been through the cache.
        run = RunCli(home.Path(), {"fetch", "inn", group, "--incomplete"});
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
        const std::vector<std::string> all = Lines(run.Out);
        ASSERT_EQ(all.size(), 4u) << run.Out;
        std::vector<std::string> partialLine;
        // The row is looked up by its beginning, so the check does not depend on where the
        // incomplete file is sorted. If it is absent, partialLine stays empty and the size check
        // below stops the test before a field is read.
        for (const std::string& line : all) {
            if (line.rfind("partial.bin", 0) == 0) {
                partialLine = Fields(line);
            }
        }
        ASSERT_EQ(partialLine.size(), 6u) << run.Out;
        EXPECT_EQ(partialLine[0], "partial.bin (1/3)");
        EXPECT_EQ(partialLine[1], "2/3");
        // Parts 1 and 3 were fed right after the binaries before them.
        EXPECT_EQ(partialLine[5],
                  std::to_string(article + 2) + ",0," + std::to_string(article + 3));
        EXPECT_NE(run.Err.find("3 displayed."), std::string::npos) << run.Err;
    }

    // The search window's criteria over the same rows, printed as fetch
    // prints them: alpha is line 0, Beta line 1, gamma line 2.
    const struct {
        // Criteria go to the program as separate arguments, and the second member holds the
        // positions of the rows expected back, counted in the complete fetch above.
        std::vector<std::string> Criteria;
        std::vector<size_t> Lines;
    } searches[] = {
        {{}, {0, 1, 2}},
        {{"subject:BETA"}, {1}},
        {{"parts<=1"}, {0}},
        {{"size>=100KB", "author:test POSTER"}, {2}},
        {{"parts>=2", "date<=2024-01-01T12:00:00"}, {1, 2}},
        {{"date>=2024-01-01T12:00:01"}, {}},
    };
    // Several criteria must all hold: alpha.bin meets the date but has one part, so "parts>=2"
    // drops it. Text is compared without regard to case, and bounds are inclusive. The posts are
    // dated 12:00:00 exactly, so "date<=" that second finds them and "date>=" one second later
    // finds none. No criteria at all gives every row.
    for (const auto& search : searches) {
        std::vector<std::string> args = {"search", "inn", group};
        args.insert(args.end(), search.Criteria.begin(), search.Criteria.end());
        const cRun found = RunCli(home.Path(), args);
        ASSERT_EQ(found.ExitCode, 0) << Describe(found);
        std::vector<std::string> expected;
        for (size_t line : search.Lines) {
            expected.push_back(lines[line]);
        }
        EXPECT_EQ(Lines(found.Out), expected) << args.back();
    }

    // The fetch limit reaches back from the newest article: 6 takes in
    // numbers 6 to 12, alpha.bin (6) and Beta.dat (7-9) but no gamma.jpg.
    run = RunCli(home.Path(), {"set-limit", "inn", "on", "6"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    // The newest article is 12, and 12 - 6 = 6 is the first number taken in. The earlier fetches
    // have already seen gamma.jpg's articles 1 to 5, so this also shows that the limit governs
    // what is listed and not just what is asked of the server.
    run = RunCli(home.Path(), {"fetch", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    ASSERT_EQ(Lines(run.Out).size(), 2u) << run.Out;
    EXPECT_EQ(Fields(Lines(run.Out)[1])[0], "Beta.dat (1/3)");
    run = RunCli(home.Path(), {"set-limit", "inn", "off"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"servers"});
    EXPECT_EQ(run.Out, "inn\t" + inn.Host() + "\t" + port + "\toff\n");
    // The server's refusal is the error text.
    run = RunCli(home.Path(), {"fetch", "inn", group + ".nosuch"});
    // The group name is the real one with a suffix, so the server itself refuses it and its 411
    // has to come through to stderr.
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_NE(run.Err.find("411"), std::string::npos) << Describe(run);

    // A pattern picks one binary; then everything, where Beta.dat finds
    // the first one in the folder and takes a free name beside it.
    const std::string downloads = home.Path() + "Download/";
    // The pattern is found inside a subject and need not start it: "eta." occurs in "Beta.dat" and
    // in neither of the other two names.
    run = RunCli(home.Path(), {"download", "inn", group, "eta."});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(run.Out, downloads + "Beta.dat\n");
    // Through a speed limit too high to slow the test: the same files.
    run = RunCli(home.Path(), {"download", "inn", group, "--limit-rate", "200M"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    // stdout names the files as they were really written, in listing order, so a script learns of
    // "Beta (2).dat" from here.
    EXPECT_EQ(run.Out,
              downloads + "alpha.bin\n" + downloads + "Beta (2).dat\n" + downloads + "gamma.jpg\n");
    // EXPECT_TRUE around == is used for file contents throughout, because EXPECT_EQ would print
    // both binary strings when they differ.
    EXPECT_TRUE(TempFolder::ReadFile(downloads + "Beta (2).dat") ==
                TempFolder::ReadFile(downloads + "Beta.dat"));
    // stderr is a pipe here: plain lines, no progress line drawn over itself.
    EXPECT_EQ(run.Err.find_first_of("\r\x1b"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Connected\n"), std::string::npos) << run.Err;
    for (const cBinary& b : binaries) {
        EXPECT_TRUE(TempFolder::ReadFile(downloads + b.Name) == b.Data) << b.Name;
    }
    run = RunCli(home.Path(), {"unsubscribe", "inn", group});
    EXPECT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(RunCli(home.Path(), {"subscribed", "inn"}).Out, "");
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "data/Trash/files/" + group + ".NGF"));

    // Nothing but the decoded files is left: no scratch file, no half file.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(downloads)) {
        ++entries;
    }
    // Three binaries and the second copy of Beta.dat make four entries; anything more would be a
    // left-over work file.
    EXPECT_EQ(entries, binaries.size() + 1);

    // A download folder that cannot take files fails the download.
    std::filesystem::remove_all(downloads);
    // A plain file now has the name the download folder needs, so the folder cannot be created,
    // whatever rights the test runs with.
    TempFolder::WriteFile(home.Path() + "Download", "");
    run = RunCli(home.Path(), {"download", "inn", group, "alpha"});
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("Unable to create"), std::string::npos) << Describe(run);
}

} // namespace

// A yEnc group: both binaries are listed under their yEnc subjects; a good
// one downloads with exit 0; a damaged one is still written, but the
// companion says what is wrong and exits 1.
TEST(CliEndToEnd, DownloadsYEncAndFailsOnDamage) {
    InnServer inn;
    if (!inn.Configured()) {
        GTEST_SKIP() << InnServer::kSkipMessage;
    }
    const std::string group = inn.UniqueGroupName("cli-yenc");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    InnFeeder feeder(inn);
    const std::string good = RandomBytes(30000, 31);
    const std::string bad = RandomBytes(30000, 32);
    ASSERT_TRUE(PostYEncodedBinary(feeder, group, "good.bin", good, 3)) << feeder.LastReply();
    std::vector<std::string> bodies = YEncodeParts("bad.bin", bad, 3);
    // Only the checksum in the trailer of part 2 is overwritten: 7 skips the length of "pcrc32=",
    // and 8 is the number of hex digits. The encoded data stays as it was, which is why the file
    // written at the end still equals the original although the run reports damage.
    bodies[1].replace(bodies[1].find("pcrc32=") + 7, 8, "00000000");
    ASSERT_TRUE(PostYEncodedBinary(feeder, group, "bad.bin", bad, 3, bodies)) << feeder.LastReply();

    TempFolder home;
    cRun run = RunCli(home.Path(), {"add-server", "inn", inn.Host(), std::to_string(inn.Port())});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"fetch", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 2u) << run.Out;
    EXPECT_EQ(Fields(lines[0])[0], "\"bad.bin\" yEnc (1/3)");
    EXPECT_EQ(Fields(lines[1])[0], "\"good.bin\" yEnc (1/3)");

    const std::string downloads = home.Path() + "Download/";
    // The pattern keeps bad.bin out of this run, so its exit code 0 speaks for the good file
    // alone.
    run = RunCli(home.Path(), {"download", "inn", group, "good"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_TRUE(TempFolder::ReadFile(downloads + "good.bin") == good);
    // Without a pattern both files are fetched, and one damaged file is enough to make the whole
    // run exit with 1.
    run = RunCli(home.Path(), {"download", "inn", group});
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_NE(run.Err.find("CRC error in part #2"), std::string::npos) << Describe(run);
    // The damaged file is kept under its own name. It is its first download, so no numbered name
    // is needed.
    EXPECT_TRUE(TempFolder::ReadFile(downloads + "bad.bin") == bad);
}

// Subjects as posting programs write them today, through the real overview
// reply and the header cache: a file counter before the name, a size before
// the part counter with an empty name, a subject and an author in encoded
// words. Each is listed captioned by its part 1 as posted and decoded, the
// same from the cache and its kept rows, in the NZB file too, and each
// downloads under the name its =ybegin lines give.
TEST(CliEndToEnd, SubjectsAsPostedTodayAreListedExportedAndDownloaded) {
    InnServer inn;
    if (!inn.Configured()) {
        GTEST_SKIP() << InnServer::kSkipMessage;
    }
    const std::string group = inn.UniqueGroupName("cli-today");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    // Subject builds the posted subject for a given part number, as the counters differ in width
    // and one subject is encoded as a whole. Caption and Author are the decoded texts the listing
    // must show, and Name is the file expected in the download folder.
    struct cPosting {
        std::string Name; // in the =ybegin lines
        std::function<std::string(int)> Subject;
        std::string From;
        std::string Caption;
        std::string Author;
        std::string Data;
    };
    // The encoded word spells the same two UTF-8 bytes, C3 and B6, that the expected author below
    // holds raw.
    const std::string encodedAuthor = "=?UTF-8?Q?J=C3=B6rg?= <j@x>";
    const std::string author = "J\xC3\xB6rg <j@x>";
    std::vector<cPosting> postings = {
        {"big.bin",
         [](int k) { return "[1/9] - \"big.bin\" yEnc (0" + std::to_string(k) + "/03)"; },
         encodedAuthor, "[1/9] - \"big.bin\" yEnc (01/03)", author, RandomBytes(20000, 41)},
        {"secret.bin",
         [](int k) { return "[5/9] - \"\" yEnc 20000 (" + std::to_string(k) + "/3)"; }, "p@x",
         "[5/9] - \"\" yEnc 20000 (1/3)", "p@x", RandomBytes(20000, 42)},
        {"joerg.bin",
         [](int k) {
             // The part counter is inside the encoded text, so the program has to decode the
             // subject before it can see which part the article is.
             const QByteArray subject =
                 "\"J\xC3\xB6rg.bin\" yEnc (" + QByteArray::number(k) + "/3)";
             return "=?UTF-8?B?" + subject.toBase64().toStdString() + "?=";
         },
         "p@x", "\"J\xC3\xB6rg.bin\" yEnc (1/3)", "p@x", RandomBytes(20000, 43)},
    };
    InnFeeder feeder(inn);
    for (const cPosting& posting : postings) {
        const std::vector<std::string> bodies = YEncodeParts(posting.Name, posting.Data, 3);
        // Part 2 is fed first and gets the lowest article number. A caption taken from the first
        // article seen, and not from part 1, would show up as "(2/3)".
        for (int k : {2, 1, 3}) {
            InnArticle article;
            article.newsgroups = group;
            article.subject = posting.Subject(k);
            article.from = posting.From;
            article.body = bodies[static_cast<size_t>(k - 1)];
            ASSERT_TRUE(feeder.Feed(article)) << feeder.LastReply();
        }
    }

    TempFolder home;
    cRun run = RunCli(home.Path(), {"add-server", "inn", inn.Host(), std::to_string(inn.Port())});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    const std::string nzb = home.Path() + "today.nzb";
    // The first fetch fills the cache; the second makes its rows from it.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"fetch", "inn", group, "--nzb", nzb}, {"fetch", "inn", group}}) {
        run = RunCli(home.Path(), args);
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
        const std::vector<std::string> lines = Lines(run.Out);
        ASSERT_EQ(lines.size(), postings.size()) << run.Out;
        for (const cPosting& posting : postings) {
            // Rows are found by caption, since their order is not what this test is about.
            // Searching also stops the test with the whole listing printed when a caption is off.
            const auto listed = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return Fields(l)[0] == posting.Caption;
            });
            ASSERT_NE(listed, lines.end()) << posting.Caption << "\n" << run.Out;
            EXPECT_EQ(Fields(*listed)[1], "3");
            EXPECT_EQ(Fields(*listed)[3], posting.Author);
        }
    }
    const std::string exported = TempFolder::ReadFile(nzb);
    // The exported file must hold finished subjects: no printf-style placeholder where a part
    // number belongs and, in the next check, no "=?" that would begin an encoded word.
    EXPECT_EQ(exported.find("%d"), std::string::npos) << exported;
    EXPECT_EQ(exported.find("=?"), std::string::npos) << exported;
    // The author appears decoded, as UTF-8, with the angle brackets escaped as an XML attribute
    // needs them.
    EXPECT_NE(exported.find("poster=\"J\xC3\xB6rg &lt;j@x&gt;\""), std::string::npos) << exported;
    // The leading zeros are part of the subject as posted and must survive; a counter rebuilt from
    // numbers would read "(1/3)".
    EXPECT_NE(exported.find("yEnc (01/03)"), std::string::npos) << exported;

    run = RunCli(home.Path(), {"download", "inn", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    for (const cPosting& posting : postings) {
        EXPECT_TRUE(TempFolder::ReadFile(home.Path() + "Download/" + posting.Name) == posting.Data)
            << posting.Name;
    }
}

// The download folder as the downloads browser shows it, without a display.
TEST(CliEndToEnd, DownloadsAreListedRenamedAndDeleted) {
    TempFolder home;
    // The test puts files into the folder before any command has run, so it creates the working
    // folders itself.
    const cAppPaths paths = cAppPaths::FromAppFolder(home.Path());
    CreateWorkingFolders(paths);
    // The capital extension checks that the type does not depend on case, and the five characters
    // return as the size 5 in the listing. The empty a.nfo gives 0.
    TempFolder::WriteFile(paths.DecodeFolder + "b.JPG", "12345");
    TempFolder::WriteFile(paths.DecodeFolder + "a.nfo", "");
    TempFolder::WriteFile(paths.DecodeFolder + "dnl4.uue", "begin"); // a download's work file

    cRun run = RunCli(home.Path(), {"downloads"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    // Three files were written and two are listed: dnl4.uue is held back as a work file.
    ASSERT_EQ(lines.size(), 2u) << run.Out;
    const std::vector<std::string> first = Fields(lines[0]);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0] + "|" + first[1] + "|" + first[2], "a.nfo|0|Text file");
    // The time a file was written cannot be known beforehand, so the check goes no further than
    // the length of the date format.
    EXPECT_EQ(first[3].size(), 19u) << first[3]; // 2026-12-14T10:20:30
    EXPECT_EQ(Fields(lines[1])[0] + "|" + Fields(lines[1])[1] + "|" + Fields(lines[1])[2],
              "b.JPG|5|Image");

    // The target exists, so the rename is refused and both files stay. The next command depends on
    // that, as it renames a.nfo once more.
    run = RunCli(home.Path(), {"rename-download", "a.nfo", "b.JPG"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Unable to rename a.nfo to b.JPG: File exists"), std::string::npos)
        << run.Err;
    EXPECT_EQ(RunCli(home.Path(), {"rename-download", "a.nfo", "c.txt"}).ExitCode, 0);
    // The second name leads out of the download folder and is refused. The first is still deleted,
    // as the listing below shows, yet the command exits with 1 because one of its names failed.
    run = RunCli(home.Path(), {"delete-download", "b.JPG", "../Options.ini"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("Unable to delete ../Options.ini: not a file name"), std::string::npos)
        << run.Err;
    run = RunCli(home.Path(), {"downloads"});
    ASSERT_EQ(Lines(run.Out).size(), 1u) << run.Out;
    EXPECT_EQ(Fields(Lines(run.Out)[0])[0], "c.txt");
}

// A group posted with three releases, one after the other by one poster:
// fetch --releases lists one line each (name, files seen/announced, size,
// author, date); download --releases fetches the matching one as a job into
// its folder, printing the folder and then its files; download-nzb makes a
// job of an NZB file in a folder named after it, " (2)" once that is taken.
TEST(CliEndToEnd, ReleasesAreListedAndDownloadedAsJobs) {
    InnServer inn;
    if (!inn.Configured()) {
        GTEST_SKIP() << InnServer::kSkipMessage;
    }
    const std::string group = inn.UniqueGroupName("cli-releases");
    std::string error;
    ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
    InnFeeder feeder(inn);
    const struct {
        std::string Release;
        std::vector<std::string> Files;
    } releases[] = {
        {"holiday", {"holiday.part1.rar", "holiday.part2.rar", "holiday.par2"}},
        {"city walk", {"city walk.7z.001", "city walk.7z.002"}},
        {"garden", {"garden.zip", "garden.z01", "garden.nfo", "garden.sfv"}},
    };
    // Contents are kept by file name for all three releases together, so a name may occur once
    // only.
    std::map<std::string, std::string> data;
    unsigned seed = 60;
    for (const auto& release : releases) {
        const std::string total = std::to_string(release.Files.size());
        for (std::size_t i = 0; i < release.Files.size(); ++i) {
            const std::string& name = release.Files[i];
            // Sizes grow by 500 bytes with the position, from 4000 up to 5500 for the fourth file,
            // and each file has a seed of its own, so mixed-up files would differ.
            data[name] = RandomBytes(4000 + 500 * i, ++seed);
            // The text put before the subject, such as "[2/3] - ", announces how many files the
            // release has. The first number of the counts below is files seen, the second files
            // announced.
            ASSERT_TRUE(PostYEncodedBinary(feeder, group, name, data[name], 2, {}, {},
                                           "[" + std::to_string(i + 1) + "/" + total + "] - "))
                << feeder.LastReply();
        }
    }

    TempFolder home;
    cRun run = RunCli(home.Path(), {"add-server", "inn", inn.Host(), std::to_string(inn.Port())});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"fetch", "inn", group, "--releases"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 3u) << run.Out;
    const std::string counts[] = {"3/3", "2/2", "4/4"};
    for (std::size_t r = 0; r < 3; ++r) {
        const std::vector<std::string> fields = Fields(lines[r]);
        ASSERT_EQ(fields.size(), 5u) << lines[r];
        EXPECT_EQ(fields[0], releases[r].Release);
        EXPECT_EQ(fields[1], counts[r]);
        EXPECT_GT(std::stoll(fields[2]), 0);
        EXPECT_EQ(fields[3], "Test Poster <poster@example.com>");
        EXPECT_EQ(fields[4].size(), 19u) << fields[4]; // 2027-01-02T05:06:07
    }

    const std::string downloads = home.Path() + "Download/";
    // The volumes hold random bytes, not archives: they are left packed.
    run = RunCli(home.Path(), {"download", "inn", group, "city", "--releases", "--no-unpack"});
    // One release was chosen by a part of its name. The output names the job's folder first and
    // then its files, so a reader can tell where the job went without parsing paths.
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(Lines(run.Out), (std::vector<std::string>{downloads + "city walk/",
                                                        downloads + "city walk/city walk.7z.001",
                                                        downloads + "city walk/city walk.7z.002"}));
    EXPECT_NE(run.Err.find("city walk: done, 2 files decoded, 0 damaged or incomplete, 0 failed, "
                           "in " +
                           downloads + "city walk/"),
              std::string::npos)
        << run.Err;
    EXPECT_TRUE(TempFolder::ReadFile(downloads + "city walk/city walk.7z.002") ==
                data["city walk.7z.002"]);

    // The file is called "Garden party" while the release is "garden", which shows that the job's
    // folder is named after the NZB file and not after the posts.
    const std::string nzb = home.Path() + "Garden party.nzb";
    run = RunCli(home.Path(), {"fetch", "inn", group, "--nzb", nzb, "garden"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    // The same NZB file is downloaded twice. The second job must not write into the first one's
    // folder and gets a numbered one.
    for (const std::string folder : {"Garden party/", "Garden party (2)/"}) {
        run = RunCli(home.Path(), {"download-nzb", "inn", nzb, "--no-unpack"});
        ASSERT_EQ(run.ExitCode, 0) << Describe(run);
        const std::vector<std::string> out = Lines(run.Out);
        // Five lines are the folder and the release's four files.
        ASSERT_EQ(out.size(), 5u) << run.Out;
        EXPECT_EQ(out[0], downloads + folder);
        for (std::size_t i = 1; i < out.size(); ++i) {
            EXPECT_EQ(out[i].rfind(downloads + folder, 0), 0u) << out[i];
        }
        EXPECT_TRUE(TempFolder::ReadFile(downloads + folder + "garden.nfo") == data["garden.nfo"]);
    }
}

// The queue kept on disk: a download that could not connect leaves its job
// queued, `queue` lists it, another program holding the queue is named, and
// --clear empties it.
TEST(CliEndToEnd, AQueueKeptOnDiskIsListedLockedAndCleared) {
    TempFolder home;
    // Nobody listens on port 1, so adding the server works but every attempt to connect is
    // refused.
    ASSERT_EQ(RunCli(home.Path(), {"add-server", "dead", "127.0.0.1", "1"}).ExitCode, 0);
    const std::string nzb = home.Path() + "holiday.nzb";
    // A single file of two segments is enough: the queue counts files, so this job shows as 0/1
    // and not as 0/2.
    TempFolder::WriteFile(nzb, "<?xml version=\"1.0\"?>\n<nzb>\n"
                               " <file subject='\"a.bin\" yEnc (1/2)'>\n"
                               "  <groups><group>alt.test</group></groups>\n"
                               "  <segments><segment number=\"1\" bytes=\"10\">a1@x</segment>"
                               "<segment number=\"2\" bytes=\"10\">a2@x</segment></segments>\n"
                               " </file>\n</nzb>\n");
    // The job enters the queue before the connection is tried. That is why it can still be found,
    // named after the NZB file, once this run has failed.
    const cRun failed = RunCli(home.Path(), {"download-nzb", "dead", nzb});
    EXPECT_EQ(failed.ExitCode, 1) << Describe(failed);
    const cRun listed = RunCli(home.Path(), {"queue", "dead"});
    EXPECT_EQ(listed.ExitCode, 0) << Describe(listed);
    EXPECT_EQ(listed.Out, "holiday: queued, 0/1 files done\n") << Describe(listed);

    // The companion's store lies in home's NewsDB folder.
    std::string error;
    // The test process holds the lock itself. The program runs as a process of its own, so to it
    // this is another program using the queue.
    TQueueLock lock;
    ASSERT_TRUE(
        lock.Acquire(TServerStore(home.Path() + "NewsDB/").GetServerFolder("dead"), "dead", error))
        << error;
    // Even listing the queue is refused while another holds it, as are resuming it and adding a
    // job.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"queue", "dead"},
                                                 {"queue", "dead", "--resume"},
                                                 {"download-nzb", "dead", nzb}}) {
        const cRun locked = RunCli(home.Path(), args);
        EXPECT_EQ(locked.ExitCode, 1) << Describe(locked);
        EXPECT_NE(locked.Err.find("the queue of dead is in use by another running program"),
                  std::string::npos)
            << Describe(locked);
    }
    // The runs below need the queue for themselves, so the lock has to go first.
    lock.Release();

    EXPECT_EQ(RunCli(home.Path(), {"queue", "dead", "--clear"}).ExitCode, 0);
    const cRun empty = RunCli(home.Path(), {"queue", "dead"});
    // The note about an empty queue goes to stderr, leaving stdout to the jobs: no jobs, no lines.
    EXPECT_EQ(empty.Out, "") << Describe(empty);
    EXPECT_NE(empty.Err.find("The queue of 'dead' is empty."), std::string::npos)
        << Describe(empty);
}
