/*
 * Turns certificate digests and OpenSSL verify codes into text for the user, and reads a
 * fingerprint back out of such text. CertificateRefusalText writes two fixed phrases that
 * FingerprintInRefusal later searches for, so a fingerprint can travel inside a plain error
 * string. What is found passes through NormalizeFingerprint, which yields the same upper-case
 * colon form as FormatFingerprint.
 */
#include "nntp/TlsCertificate.h"

#include <cctype>
#include <openssl/x509_vfy.h>

std::string FormatFingerprint(const unsigned char* digest, size_t size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        if (i > 0)
            text += ':';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0f];
    }
    return text;
}

std::optional<std::string> NormalizeFingerprint(std::string_view text) {
    std::string digits;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Only the digits count: separators are dropped wherever they stand, so "ab 0:1" collects
        // "AB01". The unsigned cast matters because isxdigit is undefined for negative char
        // values.
        if (std::isxdigit(u))
            digits += static_cast<char>(std::toupper(u));
        else if (c != ':' && c != ' ' && c != '\t')
            return std::nullopt;
    }
    constexpr size_t kSha256Size = 32;
    if (digits.size() != 2 * kSha256Size)
        return std::nullopt;
    std::string stored;
    for (size_t i = 0; i < digits.size(); i += 2) {
        if (i > 0)
            stored += ':';
        stored += digits.substr(i, 2);
    }
    return stored;
}

std::string CertificateProblem(long verifyError) {
    switch (verifyError) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "it has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "it is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "it was issued for another host name";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "its issuer is unknown";
    default:
        return X509_verify_cert_error_string(verifyError);
    }
}

namespace {

// Both phrases are written and searched for; rewording one means texts made with the old wording
// are no longer recognised.
constexpr std::string_view kRefused = "The server's certificate was refused: ";
constexpr std::string_view kShown = " Its SHA-256 fingerprint is ";

} // namespace

std::optional<std::string> FingerprintInRefusal(std::string_view text) {
    const size_t refused = text.find(kRefused);
    if (refused == std::string_view::npos)
        return std::nullopt;
    const size_t shown = text.find(kShown, refused);
    // 32 pairs of two digits and a colon, less the colon after the last: 95 characters.
    constexpr size_t kLength = 32 * 3 - 1;
    // The npos test has to come first, since adding to npos would wrap round to a small number.
    if (shown == std::string_view::npos || text.size() < shown + kShown.size() + kLength)
        return std::nullopt;
    return NormalizeFingerprint(text.substr(shown + kShown.size(), kLength));
}

std::string CertificateRefusalText(const std::vector<std::string>& problems,
                                   const std::string& fingerprint) {
    std::string text(kRefused);
    for (size_t i = 0; i < problems.size(); ++i)
        text += (i > 0 ? "; " : "") + problems[i];
    text += ".";
    if (!fingerprint.empty())
        text += std::string(kShown) + fingerprint + ".";
    return text;
}
