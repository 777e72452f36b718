// What the windows ask for a server with an account or a refused
// certificate: the password once per run, the trust question.
#include "FakeUserPrompts.h"
#include "nntp/TlsCertificate.h"
#include "store/TPasswordVault.h"
#include "store/TServerStore.h"
#include "support/TempFolder.h"
#include "ui/ServerAccountPrompts.h"

#include <QTest>
#include <cstdlib>

// Runs the two account prompts against a store in a temporary folder, with the user's answers set
// in advance on the fake prompts. Each test changes the answer between calls and then compares
// three things: what the call returned, which questions were recorded and what the store now
// holds. The environment is changed once before the tests, so it already applies when the password
// vault is made.
class TestAccountPrompts : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void passwordIsAskedOncePerRun();
    void aRefusedCertificateIsTrustedOnYesOnly();
};

const std::string kFingerprint =
    "AB:01:23:45:67:89:AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:01:02:03:04:05:06:"
    "07";

// As on a headless machine: no keyring answers.
void TestAccountPrompts::initTestCase() {
    // Qt Test calls initTestCase before the first test function.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
}

void TestAccountPrompts::passwordIsAskedOncePerRun() {
    TempFolder work;
    TServerStore store(work.Path());
    cServerSettings paid = cServerSettings::FromTexts("h", "563");
    paid.Tls = true;
    // The user name is what sets this server apart for the prompt: the question quotes it, while
    // "free" has none and is let through unasked.
    paid.User = "reader";
    QVERIFY(store.CreateServer("paid", paid));
    QVERIFY(store.CreateServer("free", "h", "119"));
    TFakeUserPrompts prompts;
    const TPasswordVault vault("Halvorn Zarvo tests");

    QVERIFY(EnsureServerPassword(prompts, nullptr, store, vault, "free"));
    QVERIFY(prompts.passwordQuestions.isEmpty());

    prompts.passwordAnswer.reset(); // the user cancels: nothing starts
    // A cancel gives false, which tells the caller not to go on.
    QVERIFY(!EnsureServerPassword(prompts, nullptr, store, vault, "paid"));
    prompts.passwordAnswer = QString("typed");
    QVERIFY(EnsureServerPassword(prompts, nullptr, store, vault, "paid"));
    // The same call again succeeds from the remembered password. The recorded list below holds two
    // questions, one for the cancel and one for the typed answer, so a cancel is not remembered
    // but a password is.
    QVERIFY(EnsureServerPassword(prompts, nullptr, store, vault, "paid"));
    QCOMPARE(prompts.passwordQuestions,
             QStringList({"Password of reader on paid:", "Password of reader on paid:"}));
    // The answer is kept in the store's passwords under the server's name. value_or turns a
    // missing entry into a failed comparison instead of an exception.
    QCOMPARE(store.Passwords().Find("paid").value_or(""), std::string("typed"));
}

void TestAccountPrompts::aRefusedCertificateIsTrustedOnYesOnly() {
    TempFolder work;
    TServerStore store(work.Path());
    QVERIFY(store.CreateServer("paid", "h", "563"));
    // The offer gets only this text, so the fingerprint it stores has to be read back out of the
    // text. Building it with the real function keeps writer and reader in step.
    const std::string refusal = CertificateRefusalText({"its issuer is unknown"}, kFingerprint);
    TFakeUserPrompts prompts;
    prompts.yesNoAnswer = false;
    QVERIFY(!OfferToTrustCertificate(prompts, nullptr, store, "paid", refusal));
    // Answering no must leave the server's settings as they were.
    QCOMPARE(store.ReadServerSettings("paid").TrustedFingerprint, std::string());
    prompts.yesNoAnswer = true;
    QVERIFY(OfferToTrustCertificate(prompts, nullptr, store, "paid", refusal));
    QCOMPARE(store.ReadServerSettings("paid").TrustedFingerprint, kFingerprint);
    QVERIFY(prompts.questions.last().contains(QString::fromStdString(kFingerprint)));
    // The answer is still yes here, yet an error that is no certificate refusal must give false
    // without a question. The count of 2 below, one for no and one for yes, proves that none was
    // asked.
    QVERIFY(!OfferToTrustCertificate(prompts, nullptr, store, "paid", "Could not connect!"));
    QCOMPARE(prompts.questions.size(), 2);
}

QTEST_MAIN(TestAccountPrompts)
#include "tst_AccountPrompts.moc"
