// The passwords given with jobs: held for the run, kept in the keyring for
// the next one when a keyring answers, and gone from both once forgotten.
// Under tests/support/keyring-session a private Secret Service answers;
// elsewhere the bus is taken away, as on a headless machine.
#include "store/TJobPasswords.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

class PasswordKeyringJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        inSession_ = std::getenv("HZ_KEYRING_SESSION") != nullptr;
        if (!inSession_) {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("DISPLAY");
        }
    }
    // One run of the program: the keyring is all it shares with another.
    static TJobPasswords Run() { return TJobPasswords(TPasswordVault("Halvorn Zarvo tests")); }

    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[1] = {name_};
    QCoreApplication app_{argc_, argv_};
    bool inSession_ = false;
};

TEST_F(PasswordKeyringJobs, KeysAreFreshAndTellNothing) {
    std::set<std::string> keys;
    for (int i = 0; i < 100; ++i) {
        const std::string key = TJobPasswords::NewKey();
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 100u);
}

// With a keyring the password outlives the run that was given it; without
// one it lives in that run only, and the next run has none (the safe side:
// its job unpacks no protected archive).
TEST_F(PasswordKeyringJobs, APasswordOutlivesItsRunOnlyInTheKeyring) {
    const std::string key = TJobPasswords::NewKey();
    {
        TJobPasswords first = Run();
        std::string error;
        EXPECT_EQ(first.Keep(key, "s3cret pass", error), inSession_) << error;
        EXPECT_EQ(error.empty(), inSession_) << error;
        EXPECT_EQ(first.Find(key), "s3cret pass");
        EXPECT_EQ(first.Load(key), "s3cret pass");
        EXPECT_EQ(first.Find("another"), std::nullopt);
    }
    TJobPasswords second = Run();
    EXPECT_EQ(second.Find(key), std::nullopt);
    EXPECT_EQ(second.Load(key),
              inSession_ ? std::optional<std::string>("s3cret pass") : std::nullopt);
    second.Forget(key);
    EXPECT_EQ(second.Find(key), std::nullopt);
    EXPECT_EQ(Run().Load(key), std::nullopt);
    EXPECT_EQ(Run().Load(""), std::nullopt);
}

} // namespace
