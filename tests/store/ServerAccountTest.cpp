/*
 * Tests how a server's account gets from the store to the news client, and where its password may
 * lie meanwhile. Host, port, TLS, user and trusted fingerprint go through the store's settings,
 * while the password comes from the run's memory, a plain file or the system keyring.
 * ConfigureNNTPFromServer fills a TLiteNNTP from the store; LoadServerPassword looks the password
 * up, reports its source and puts it into Passwords(). The tests work on a store in a temporary
 * folder, and the keyring tests choose their checks by the HZ_KEYRING_SESSION variable.
 */
#include "nntp/TLiteNNTP.h"
#include "store/ConfigureNNTPFromServer.h"
#include "store/ServerPasswords.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A well-formed value: 32 upper-case hex pairs joined by colons, the spelling in which the store
// hands fingerprints back.
const std::string kFingerprint =
    "AB:01:23:45:67:89:AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:01:02:03:04:05:06:"
    "07";

// Whether any file under folder holds text.
bool AnyFileHolds(const std::string& folder, const std::string& text) {
    // Reads regular files whole, subfolders included, so the text is found wherever in the content
    // it lies; file and folder names are not searched.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() &&
            TempFolder::ReadFile(entry.path().string()).find(text) != std::string::npos)
            return true;
    return false;
}

// A server on port 563 with TLS and the user "reader".
cServerSettings Paid(const std::string& fingerprint = "") {
    cServerSettings settings;
    settings.Host = "news.example.net";
    settings.Port = 563;
    settings.Tls = true;
    settings.User = "reader";
    // Empty by default, which is also how a server without a trusted certificate reads back.
    settings.TrustedFingerprint = fingerprint;
    return settings;
}

class ServerAccountTest : public ::testing::Test {
  protected:
    TempFolder work_;
    TServerStore store_{work_.Path()};
};

TEST_F(ServerAccountTest, ServersWrittenBeforeReadAsPlainWithoutAccount) {
    // Folder and file are written by hand, because CreateServer could add keys that this older
    // form has to lack.
    fs::create_directory(work_.Path() + "old.NGF");
    TempFolder::WriteFile(store_.GetServerSettingsFile("old"),
                          "[Server]\r\nHost=news.example.net\r\nPort=119\r\n");
    const cServerSettings settings = store_.ReadServerSettings("old");
    EXPECT_FALSE(settings.Tls);
    EXPECT_EQ(settings.User, "");
    EXPECT_EQ(settings.TrustedFingerprint, "");
    TLiteNNTP nntp;
    EXPECT_TRUE(ConfigureNNTPFromServer(store_, "old", nntp));
    EXPECT_FALSE(nntp.UseTls());
    EXPECT_EQ(nntp.Port(), 119);
    EXPECT_FALSE(nntp.HasPassword());
}

TEST_F(ServerAccountTest, TheAccountTravelsToTheClientWithoutItsPasswordOnDisk) {
    ASSERT_TRUE(store_.CreateServer("paid", Paid(kFingerprint)));
    store_.Passwords().Remember("paid", "s3cret pass");
    TLiteNNTP nntp;
    EXPECT_TRUE(ConfigureNNTPFromServer(store_, "paid", nntp));
    EXPECT_TRUE(nntp.UseTls());
    EXPECT_EQ(nntp.Port(), 563);
    EXPECT_EQ(nntp.User(), "reader");
    EXPECT_EQ(nntp.TrustedFingerprint(), kFingerprint);
    EXPECT_TRUE(nntp.HasPassword());
    // Searches for the part before the space, so a file that wrote the space in another form would
    // still be noticed.
    EXPECT_FALSE(AnyFileHolds(work_.Path(), "s3cret"));

    // With TLS and no Port key the port is 563.
    TempFolder::WriteFile(store_.GetServerSettingsFile("paid"),
                          "[Server]\r\nHost=news.example.net\r\nTLS=1\r\n");
    ConfigureNNTPFromServer(store_, "paid", nntp);
    EXPECT_EQ(nntp.Port(), 563);
}

// The properties dialog's texts and the fetch limit change nothing of the
// account; writing the whole value does.
TEST_F(ServerAccountTest, ChangingHostOrLimitKeepsTheAccount) {
    ASSERT_TRUE(store_.CreateServer("paid", Paid(kFingerprint)));
    ASSERT_TRUE(store_.ChangeServer("paid", "other.example.net", "8563", false, "10"));
    cServerSettings read = store_.ReadServerSettings("paid");
    EXPECT_EQ(read.Host, "other.example.net");
    EXPECT_TRUE(read.Tls);
    EXPECT_EQ(read.User, "reader");
    EXPECT_EQ(read.TrustedFingerprint, kFingerprint);
    read.Tls = false;
    read.User.clear();
    read.TrustedFingerprint.clear();
    // Writes back what was read with three fields changed, so the port that ChangeServer set,
    // 8563, must survive.
    ASSERT_TRUE(store_.WriteServerSettings("paid", read));
    read = store_.ReadServerSettings("paid");
    EXPECT_FALSE(read.Tls);
    EXPECT_EQ(read.User, "");
    EXPECT_EQ(read.TrustedFingerprint, "");
    EXPECT_EQ(read.Port, 8563);
}

TEST_F(ServerAccountTest, TrustedFingerprintsAreStoredInOneSpelling) {
    ASSERT_TRUE(store_.CreateServer("s", "h", "563"));
    std::string lower = kFingerprint;
    // tolower is defined only for EOF and values that fit an unsigned char, hence the cast before
    // the call.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_TRUE(store_.TrustCertificate("s", lower));
    EXPECT_EQ(store_.ReadServerSettings("s").TrustedFingerprint, kFingerprint);
    EXPECT_FALSE(store_.TrustCertificate("s", "AB:01"));
    // A complete fingerprint followed by a second line: a check of the beginning alone would let a
    // Host key into the settings.
    EXPECT_FALSE(store_.TrustCertificate("s", kFingerprint + "\nHost=evil"));
    EXPECT_EQ(store_.ReadServerSettings("s").TrustedFingerprint, kFingerprint);

    // The whole value: a user name that would end its line, or a
    // fingerprint that is none, is refused before anything is written.
    cServerSettings bad = Paid();
    bad.User = "user\r\nHost=evil";
    EXPECT_FALSE(store_.WriteServerSettings("s", bad));
    EXPECT_FALSE(store_.CreateServer("t", bad));
    bad = Paid("AB:01");
    EXPECT_FALSE(store_.WriteServerSettings("s", bad));
    EXPECT_EQ(store_.ReadServerSettings("s").TrustedFingerprint, kFingerprint);
    EXPECT_FALSE(store_.ServerExists("t"));
    // Writing the whole value has to bring the lower-case fingerprint to upper case as well, just
    // as TrustCertificate does above.
    ASSERT_TRUE(store_.WriteServerSettings("s", Paid(lower)));
    EXPECT_EQ(store_.ReadServerSettings("s").TrustedFingerprint, kFingerprint);
}

TEST_F(ServerAccountTest, APlainPasswordFileIsTheOwnersAlone) {
    ASSERT_TRUE(store_.CreateServer("s", Paid()));
    ASSERT_TRUE(store_.StorePlainPassword("s", "first"));
    // Storing twice shows that the second password replaces the first, and the mode checked below
    // is that of the rewritten file.
    ASSERT_TRUE(store_.StorePlainPassword("s", "second"));
    struct stat info {};
    ASSERT_EQ(::stat(store_.GetPlainPasswordFile("s").c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode; 0600 gives the owner read and write, and group
    // and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(store_.ReadPlainPassword("s"), "second");
    TLiteNNTP nntp;
    // The test calls neither Remember nor LoadServerPassword, so a stored plain file must be
    // enough for the client to get a password.
    ConfigureNNTPFromServer(store_, "s", nntp);
    EXPECT_TRUE(nntp.HasPassword());
    ASSERT_TRUE(store_.ErasePlainPassword("s"));
    // nullopt tells a missing password apart from one that is an empty string.
    EXPECT_EQ(store_.ReadPlainPassword("s"), std::nullopt);
    EXPECT_TRUE(store_.ErasePlainPassword("s")); // nothing left is fine
}

// The keyring: under tests/support/keyring-session a private Secret Service
// answers; elsewhere the bus is taken away, as on a headless machine.
class PasswordKeyringTest : public ServerAccountTest {
  protected:
    // Runs after the members are built, so vault_ already exists when the variables go; the calls
    // the tests make on it come later.
    void SetUp() override {
        inSession_ = std::getenv("HZ_KEYRING_SESSION") != nullptr;
        if (!inSession_) {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            // Without a display, D-Bus cannot find or launch a session bus through X11 in place of
            // the address removed above.
            unsetenv("DISPLAY");
        }
    }
    // QCoreApplication keeps a reference to argc and uses the argv array for its whole life, so
    // these are members declared before app_.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[1] = {name_};
    QCoreApplication app_{argc_, argv_};
    // Declared after app_, so it is built once the application object exists and destroyed before
    // that goes.
    TPasswordVault vault_{"Halvorn Zarvo tests"};
    bool inSession_ = false;
};

TEST_F(PasswordKeyringTest, KeyringHoldsThePasswordOutsideTheStore) {
    if (!inSession_)
        GTEST_SKIP() << "runs under tests/support/keyring-session";
    ASSERT_TRUE(store_.CreateServer("paid", Paid()));
    // Goes straight to the vault and not through the store, so the lookup below has to fetch it
    // from the keyring.
    ASSERT_EQ(vault_.Write("paid", "k3yring-pass").Status, TPasswordVault::Outcome::Done);
    const cPasswordLookup lookup = LoadServerPassword(store_, vault_, "paid");
    EXPECT_EQ(lookup.Source, PasswordSource::Keyring);
    // The lookup leaves the password in the run's cache, in memory; the next check shows that it
    // reached no file of the store.
    EXPECT_EQ(store_.Passwords().Find("paid"), "k3yring-pass");
    EXPECT_FALSE(AnyFileHolds(work_.Path(), "k3yring-pass"));
    EXPECT_EQ(vault_.Erase("paid").Status, TPasswordVault::Outcome::Done);
    EXPECT_EQ(vault_.Read("paid").Status, TPasswordVault::Outcome::NotFound);
}

TEST_F(PasswordKeyringTest, WithoutAKeyringThePasswordIsMissingAndSaysWhy) {
    if (inSession_)
        GTEST_SKIP() << "needs a machine without a keyring";
    ASSERT_TRUE(store_.CreateServer("paid", Paid()));
    // Unavailable means that no keyring answered, unlike NotFound, where one answered but has no
    // such entry.
    EXPECT_EQ(vault_.Write("paid", "x").Status, TPasswordVault::Outcome::Unavailable);
    cPasswordLookup lookup = LoadServerPassword(store_, vault_, "paid");
    EXPECT_EQ(lookup.Source, PasswordSource::Missing);
    EXPECT_NE(lookup.KeyringError, "");
    // The fallbacks: a password given for this run, or the file asked for.
    store_.Passwords().Remember("paid", "per-run");
    EXPECT_EQ(LoadServerPassword(store_, vault_, "paid").Source, PasswordSource::RunCache);
    // Without this the next lookup would report RunCache again, and the plain file would not show
    // as the source.
    store_.Passwords().Forget("paid");
    ASSERT_TRUE(store_.StorePlainPassword("paid", "from-file"));
    EXPECT_EQ(LoadServerPassword(store_, vault_, "paid").Source, PasswordSource::PlainFile);
    EXPECT_EQ(store_.Passwords().Find("paid"), "from-file");
    // A server without a user needs nothing.
    ASSERT_TRUE(store_.CreateServer("free", "h", "119"));
    EXPECT_EQ(LoadServerPassword(store_, vault_, "free").Source, PasswordSource::NotNeeded);
}

// Renaming moves the password with the server, wherever it is kept;
// deleting leaves it nowhere, the trash included. Outside the keyring
// session the keyring part is the one that is not there.
TEST_F(PasswordKeyringTest, RenamingOrDeletingAServerTakesItsPasswordAlong) {
    // The trash lies under XDG_DATA_HOME, so pointing that here keeps the user's own trash out of
    // the test and lets the deleted folder be searched.
    TempFolder data;
    const char* oldDataHome = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the text that getenv's pointer refers to.
    const std::string keptDataHome = oldDataHome ? oldDataHome : "";
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    ASSERT_TRUE(store_.CreateServer("paid", Paid()));
    store_.Passwords().Remember("paid", "per-run");
    ASSERT_TRUE(store_.StorePlainPassword("paid", "pl4in-pass"));
    if (inSession_) {
        ASSERT_EQ(vault_.Write("paid", "k3yring-pass").Status, TPasswordVault::Outcome::Done);
    }

    ASSERT_TRUE(RenameServerWithPassword(store_, vault_, "paid", "renamed"));
    EXPECT_EQ(store_.ReadPlainPassword("renamed"), "pl4in-pass");
    // Each place holds a different password, so a rename that filled one place from another would
    // show here.
    EXPECT_EQ(store_.Passwords().Find("renamed"), "per-run");
    EXPECT_EQ(store_.Passwords().Find("paid"), std::nullopt);
    if (inSession_) {
        EXPECT_EQ(vault_.Read("renamed").Password, "k3yring-pass");
        EXPECT_EQ(vault_.Read("paid").Status, TPasswordVault::Outcome::NotFound);
    }

    ASSERT_TRUE(DeleteServerWithPassword(store_, vault_, "renamed"));
    EXPECT_FALSE(store_.ServerExists("renamed"));
    EXPECT_EQ(store_.Passwords().Find("renamed"), std::nullopt);
    EXPECT_TRUE(fs::is_directory(data.Path() + "Trash/files/renamed.NGF"));
    // The server's folder is in the trash by now, so its plain password must have been erased and
    // not moved along with it.
    EXPECT_FALSE(AnyFileHolds(data.Path(), "pl4in-pass"));
    if (inSession_) {
        EXPECT_EQ(vault_.Read("renamed").Status, TPasswordVault::Outcome::NotFound);
    }
    // The old pointer is only compared with null, to tell an unset variable from an empty one; the
    // value comes from the copy.
    if (oldDataHome)
        setenv("XDG_DATA_HOME", keptDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
