// MD5 digests (libcrypto on POSIX, the system's CryptoAPI on Windows),
// written as 32 lower-case hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void Add(const void* data, size_t bytes);
    std::string Hex();  // finishes the digest
private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string Md5Hex(const void* data, size_t bytes);
std::string HexBytes(const uint8_t* data, size_t bytes);
