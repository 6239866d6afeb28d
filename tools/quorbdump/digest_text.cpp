// What both digest back-ends share: one-shot digests and the hex text.
#include "digest.h"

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
