// MD5 through the system's cryptography interface (CryptoAPI).
#include <windows.h>
#include <wincrypt.h>

#include "digest.h"

struct Md5::State {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
};

Md5::Md5() : state_(new State) {
    if (CryptAcquireContextA(&state_->provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        CryptCreateHash(state_->provider, CALG_MD5, 0, 0, &state_->hash);
}

Md5::~Md5() {
    if (state_->hash) CryptDestroyHash(state_->hash);
    if (state_->provider) CryptReleaseContext(state_->provider, 0);
}

void Md5::Add(const void* data, size_t bytes) {
    // In pieces, as the call takes a 32-bit length.
    const auto* p = static_cast<const BYTE*>(data);
    while (bytes && state_->hash) {
        DWORD piece = bytes > 0x40000000u ? 0x40000000u : DWORD(bytes);
        CryptHashData(state_->hash, p, piece, 0);
        p += piece;
        bytes -= piece;
    }
}

std::string Md5::Hex() {
    BYTE digest[16] = {};
    DWORD length = sizeof digest;
    // Without the service there is no digest; an empty text says so.
    if (!state_->hash || !CryptGetHashParam(state_->hash, HP_HASHVAL, digest, &length, 0)) return std::string();
    return HexBytes(digest, length);
}
