/*
 * Computes MD5 digests through OpenSSL's EVP interface, in one call or piece by piece. The OpenSSL
 * context sits behind a private state struct, so the header needs no OpenSSL include; it accepts
 * data from construction on and again after each finish.
 */
#include "postprocess/Md5.h"

#include <openssl/evp.h>
#include <stdexcept>

struct TMd5::cState {
    EVP_MD_CTX* Context = nullptr;
};

namespace {

void Start(EVP_MD_CTX* context) {
    if (EVP_DigestInit_ex(context, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 is not available from OpenSSL");
    }
}

} // namespace

cMd5 Md5Of(std::span<const uint8_t> bytes) {
    TMd5 md5;
    md5.Add(bytes);
    return md5.Finish();
}

TMd5::TMd5() : state_(new cState) {
    state_->Context = EVP_MD_CTX_new();
    if (state_->Context == nullptr) {
        delete state_;
        throw std::bad_alloc();
    }
    Start(state_->Context);
}

TMd5::~TMd5() {
    EVP_MD_CTX_free(state_->Context);
    delete state_;
}

void TMd5::Add(std::span<const uint8_t> bytes) {
    EVP_DigestUpdate(state_->Context, bytes.data(), bytes.size());
}

cMd5 TMd5::Finish() {
    cMd5 digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->Context, digest.data(), &size);
    // Finalising closes the digest, so the context is initialised anew; otherwise a later Add
    // would have nothing running to feed.
    Start(state_->Context);
    return digest;
}
