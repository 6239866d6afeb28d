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

std::string Md5Hex(const void* data, size_t bytes) {
    Md5 md5;
    md5.Add(data, bytes);
    return md5.Hex();
}

std::string HexBytes(const uint8_t* data, size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text(2 * bytes, '0');
    for (size_t i = 0; i < bytes; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 15];
    }
    return text;
}
