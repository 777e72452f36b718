#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Texts about a server's certificate that the user sees and stores.

// "AB:01:..." : 32 bytes of a SHA-256 digest as upper-case hex pairs
// joined by colons, the form the refusal shows and Settings.ini keeps.
std::string FormatFingerprint(const unsigned char* digest, size_t size);

// A fingerprint as the user may paste it ("ab01...", "AB:01:...", with
// blanks around) in the stored form; nothing unless it holds exactly 32
// hex pairs.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

// Why a certificate check failed, in words, for an OpenSSL X509_V_ERR_*
// code: "it has expired", "it was issued for another host name", "its
// issuer is unknown", or OpenSSL's own text for the rarer ones.
std::string CertificateProblem(long verifyError);

// "The server's certificate was refused: it has expired. Its SHA-256
// fingerprint is AB:..." from the problems found (one or more).
std::string CertificateRefusalText(const std::vector<std::string>& problems,
                                   const std::string& fingerprint);

// The fingerprint a text made by CertificateRefusalText shows (wherever it
// stands in text); nothing for any other text. Lets a window that only sees
// a worker's error text offer to trust the certificate.
std::optional<std::string> FingerprintInRefusal(std::string_view text);
