/*
 * Computes MD5 through an OpenSSL digest context that the constructor starts, Add feeds and Hex
 * finalises, so Hex is called once and after the last Add.
 */
#include "digest.h"

#include <openssl/evp.h>

struct Md5::State {
    EVP_MD_CTX* context = nullptr;
};

Md5::Md5() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr);
}

Md5::~Md5() { EVP_MD_CTX_free(state_->context); }

void Md5::Add(const void* data, size_t bytes) {
    if (bytes) EVP_DigestUpdate(state_->context, data, bytes);
}

std::string Md5::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(state_->context, digest, &length);
    return HexBytes(digest, length);
}
