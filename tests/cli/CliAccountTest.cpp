// A paying provider's set-up through the command-line program: TLS, an
// account, the certificate question and the password, with a keyring
// (under tests/support/keyring-session) and without one.
#include "CliRunner.h"
#include "support/InnServer.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Whether any file under folder holds text.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    // Subfolders are walked too, so text in a server's folder or in the trash under the home
    // folder counts as held.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() &&
            TempFolder::ReadFile(entry.path().string()).find(text) != std::string::npos)
            return true;
    return false;
}

// Gives each test a new group on the TLS news server, holding one two-part binary, and an empty
// home folder for the program. The tests add the server themselves, because how the password is
// handed over is what they vary.
class CliAccount : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests below need not check
        // the server again.
        if (!inn.Configured() || inn.TlsPort() == 0)
            GTEST_SKIP() << InnServer::kSkipMessage;
        // Only the presence of the variable counts, not its value. It decides which of the two
        // tests runs; the other one skips itself.
        inSession = std::getenv("HZ_KEYRING_SESSION") != nullptr;
        group = inn.UniqueGroupName("cli-tls");
        std::string error;
        ASSERT_TRUE(inn.CreateGroup(group, &error)) << error;
        InnFeeder feeder(inn);
        ASSERT_TRUE(PostUuencodedBinary(feeder, group, "paid.bin", std::string(5000, 'p'), 2))
            << feeder.LastReply();
    }

    // The server as a user adds it: the name, TLS, the account.
    cRun AddServer(const cRunSetting& setting) {
        // The password travels over standard input and not as an argument, so the setting has to
        // carry it. The tests end it with a line break.
        return RunCli(home.Path(),
                      {"add-server", "paid", "localhost", std::to_string(inn.TlsPort()), "--tls",
                       "--user", inn.User(), "--password-stdin"},
                      setting);
    }

    InnServer inn;
    TempFolder home;
    std::string group;
    bool inSession = false;
};

TEST_F(CliAccount, KeyringHoldsThePasswordAndNoStoreFileDoes) {
    if (!inSession)
        GTEST_SKIP() << "runs under tests/support/keyring-session";
    cRun run = AddServer({inn.Password() + "\n", {}});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);

    // First contact: the private CA is nobody's; the refusal names the
    // certificate, and the user trusts it.
    run = RunCli(home.Path(), {"fetch", "paid", group});
    // The run has to stop at the certificate although the password is already stored. The printed
    // fingerprint matters because it is what trust-certificate takes next.
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_NE(run.Err.find("its issuer is unknown"), std::string::npos) << Describe(run);
    EXPECT_NE(run.Err.find(inn.TlsFingerprint()), std::string::npos) << Describe(run);
    run = RunCli(home.Path(), {"trust-certificate", "paid", inn.TlsFingerprint()});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);

    run = RunCli(home.Path(), {"download", "paid", group});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    EXPECT_EQ(TempFolder::ReadFile(home.Path() + "Download/paid.bin"), std::string(5000, 'p'));
    // Checked after a download that needed the password, so a copy written along the way would be
    // found as well.
    EXPECT_FALSE(AnyFileHolds(home.Path(), inn.Password()));

    // The keyring entry follows the server's name, and goes with it.
    run = RunCli(home.Path(), {"rename-server", "paid", "renamed"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"fetch", "renamed", group});
    EXPECT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"delete-server", "renamed"});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    // The same name is added again, this time without a password. Had delete-server left the
    // keyring entry behind, the fetch below would find it and not ask.
    run = RunCli(home.Path(), {"add-server", "renamed", "localhost", std::to_string(inn.TlsPort()),
                               "--tls", "--user", inn.User()});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"fetch", "renamed", group});
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_NE(run.Err.find("needs the password of"), std::string::npos) << Describe(run);
}

TEST_F(CliAccount, WithoutAKeyringThePasswordComesPerRun) {
    if (inSession)
        GTEST_SKIP() << "needs a machine without a keyring";
    const std::map<std::string, std::optional<std::string>> noBus = {
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"DISPLAY", std::nullopt}};
    cRun run = AddServer({inn.Password() + "\n", noBus});
    // Exit code 1 here tells that the password was not kept. The server entry exists all the same,
    // which the next command relies on.
    EXPECT_EQ(run.ExitCode, 1) << Describe(run);
    EXPECT_NE(run.Err.find("No keyring answered"), std::string::npos) << Describe(run);
    run = RunCli(home.Path(), {"trust-certificate", "paid", inn.TlsFingerprint()});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run); // the server itself was added

    struct cCase {
        const char* name;
        std::vector<std::string> extraArgs;
        cRunSetting setting;
        int exitCode;
        std::string errContains;
    };
    // Each case starts from its own copy of noBus, so a password set for one case does not reach
    // the next.
    auto env = [&](std::optional<std::string> password) {
        auto e = noBus;
        e["HZ_NNTP_PASSWORD"] = std::move(password);
        return e;
    };
    const cCase cases[] = {
        {"none given", {}, {"", env(std::nullopt)}, 1, "needs the password of"},
        {"from the environment", {}, {"", env(inn.Password())}, 0, ""},
        {"from standard input",
         {"--password-stdin"},
         {inn.Password() + "\n", env(std::nullopt)},
         0,
         ""},
        {"a wrong one", {}, {"", env("wrong")}, 1, "The server refused the user name or password."},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"fetch", "paid", group};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        run = RunCli(home.Path(), args, c.setting);
        EXPECT_EQ(run.ExitCode, c.exitCode) << Describe(run);
        // An empty errContains is found in any text, so the two successful cases are judged by
        // exit code and output alone.
        EXPECT_NE(run.Err.find(c.errContains), std::string::npos) << Describe(run);
        if (c.exitCode == 0) {
            // SetUp posted a single binary, so a successful fetch lists exactly one row.
            EXPECT_EQ(Lines(run.Out).size(), 1u) << Describe(run);
        }
    }

    // Asked for explicitly: a file only its owner can read, used from then on.
    run = RunCli(home.Path(),
                 {"set-server", "paid", "localhost", "--password-stdin", "--save-plain-password"},
                 {inn.Password() + "\n", noBus});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    struct stat info {};
    ASSERT_EQ(::stat((home.Path() + "NewsDB/paid.NGF/password.txt").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Neither the environment nor standard input gives a password here, so success means it was
    // read from the saved file.
    run = RunCli(home.Path(), {"fetch", "paid", group}, {"", env(std::nullopt)});
    EXPECT_EQ(run.ExitCode, 0) << Describe(run);

    // The file moves with the server, and never reaches the trash.
    run = RunCli(home.Path(), {"rename-server", "paid", "moved"}, {"", noBus});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    // Again no password is passed in: the fetch works only if the file is found under the new
    // server name.
    run = RunCli(home.Path(), {"fetch", "moved", group}, {"", env(std::nullopt)});
    EXPECT_EQ(run.ExitCode, 0) << Describe(run);
    run = RunCli(home.Path(), {"delete-server", "moved"}, {"", noBus});
    ASSERT_EQ(run.ExitCode, 0) << Describe(run);
    // The search covers the whole home folder, so a password.txt carried into the trash with the
    // server's folder would fail it.
    EXPECT_FALSE(AnyFileHolds(home.Path(), inn.Password()));
}

} // namespace
