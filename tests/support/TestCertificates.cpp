/*
 * Generates a P-256 test CA on construction and issues server certificates from it as PEM text
 * with a SHA-256 fingerprint. Each certificate takes the same route: NewCertificate fills the
 * basic fields, then come the issuer name and the extensions, and the signature is last because it
 * covers all of them. The CA key stays in memory for later Issue calls; only the CA certificate is
 * written to disk.
 */
#include "support/TestCertificates.h"

#include "support/TempFolder.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>

// Owns both OpenSSL objects. The free functions accept null, so a half-built leaf is released
// properly when Issue leaves through an exception.
struct TestCertificates::cKeyPair {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    ~cKeyPair() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

// The context tells OpenSSL whose keys to use: "hash" is computed from the certificate's own key,
// "keyid" is taken from the issuer. X509_add_ext stores a copy, at the end for position -1, so the
// extension made here is freed afterwards.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
    X509_EXTENSION_free(extension);
}

X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, int fromDays, int toDays) {
    // Shared by all TestCertificates objects of the process, so certificates from the same CA get
    // different serial numbers. The increment comes first, so the first one is 2.
    static long serial = 1;
    X509* certificate = X509_new();
    Check(certificate != nullptr, "X509_new");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), ++serial);
    // Both limits are offsets from now in seconds: -1 day is -86400, and 30 days are 2592000. A
    // range of -10 to -1 gives a certificate that expired yesterday.
    X509_gmtime_adj(X509_getm_notBefore(certificate), static_cast<long>(fromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(toDays) * 86400);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return certificate;
}

template <typename Write> std::string ToPem(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(write(bio) == 1, "PEM");
    char* data = nullptr;
    // data points into memory owned by the BIO, so the text is copied before BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

std::string Fingerprint(X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    X509_digest(certificate, EVP_sha256(), digest, &size);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    // Bytes 0xAB 0x01 become "AB:01"; the 32 bytes of SHA-256 make 95 characters.
    for (unsigned int i = 0; i < size; ++i) {
        text += i ? ":" : "";
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 15];
    }
    return text;
}

} // namespace

TestCertificates::TestCertificates(const std::string& folder) : ca_(new cKeyPair) {
    ca_->key = EVP_EC_gen("P-256");
    Check(ca_->key != nullptr, "CA key");
    ca_->certificate = NewCertificate(ca_->key, "Test CA", -1, 30);
    X509_set_issuer_name(ca_->certificate, X509_get_subject_name(ca_->certificate));
    AddExtension(ca_->certificate, ca_->certificate, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca_->certificate, ca_->certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Has to be in the CA certificate before Issue runs, as the leaf's "keyid" extension copies
    // this identifier.
    AddExtension(ca_->certificate, ca_->certificate, NID_subject_key_identifier, "hash");
    Check(X509_sign(ca_->certificate, ca_->key, EVP_sha256()) > 0, "CA signature");
    caFile_ = folder + "test-ca.pem";
    TempFolder::WriteFile(
        caFile_, ToPem([this](BIO* bio) { return PEM_write_bio_X509(bio, ca_->certificate); }));
}

TestCertificates::~TestCertificates() {
    delete ca_;
}

cTestCertificate TestCertificates::Issue(const std::vector<std::string>& dnsNames,
                                         const std::vector<std::string>& addresses,
                                         int validFromDays, int validToDays,
                                         bool selfSigned) const {
    cKeyPair leaf;
    leaf.key = EVP_EC_gen("P-256");
    Check(leaf.key != nullptr, "key");
    const std::string commonName = dnsNames.empty() ? "server" : dnsNames.front();
    leaf.certificate = NewCertificate(leaf.key, commonName, validFromDays, validToDays);
    X509* issuer = selfSigned ? leaf.certificate : ca_->certificate;
    X509_set_issuer_name(leaf.certificate, X509_get_subject_name(issuer));
    std::string names;
    for (const auto& dns : dnsNames)
        names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& address : addresses)
        names += (names.empty() ? "IP:" : ",IP:") + address;
    if (!names.empty())
        AddExtension(leaf.certificate, issuer, NID_subject_alt_name, names);
    AddExtension(leaf.certificate, issuer, NID_basic_constraints, "CA:FALSE");
    AddExtension(leaf.certificate, issuer, NID_ext_key_usage, "serverAuth");
    // A self-signed leaf carries no subject key identifier, so "keyid" would have nothing to refer
    // to.
    if (!selfSigned)
        AddExtension(leaf.certificate, issuer, NID_authority_key_identifier, "keyid");
    Check(X509_sign(leaf.certificate, selfSigned ? leaf.key : ca_->key, EVP_sha256()) > 0,
          "signature");
    cTestCertificate result;
    result.CertificatePem =
        ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, leaf.certificate); });
    // The null cipher writes the key unencrypted, so a reader needs no passphrase.
    result.KeyPem = ToPem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, leaf.key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    result.Fingerprint = Fingerprint(leaf.certificate);
    return result;
}
