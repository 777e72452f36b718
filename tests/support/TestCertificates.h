#pragma once

#include <string>
#include <vector>

// Certificates made in memory for TLS tests: a private CA and server
// certificates it signs (or that sign themselves), with the names and the
// validity a test asks for. Nothing touches the system's trust store; a
// client learns of the CA through CaFile().
//
//   TestCertificates certs(folder);
//   auto good = certs.Issue({"localhost"}, {"127.0.0.1"});
//   auto expired = certs.Issue({"localhost"}, {}, -10, -1);
struct cTestCertificate {
    std::string CertificatePem;
    std::string KeyPem;
    std::string Fingerprint; // SHA-256, "AB:01:..."
};

class TestCertificates {
  public:
    // Makes the CA and writes its certificate to folder + "test-ca.pem".
    explicit TestCertificates(const std::string& folder);
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& CaFile() const { return caFile_; }

    // A server certificate for the DNS names and IP addresses, valid from
    // validFromDays to validToDays around now, signed by the CA (or by
    // itself).
    cTestCertificate Issue(const std::vector<std::string>& dnsNames,
                           const std::vector<std::string>& addresses, int validFromDays = -1,
                           int validToDays = 30, bool selfSigned = false) const;

  private:
    struct cKeyPair;
    cKeyPair* ca_ = nullptr;
    std::string caFile_;
};
