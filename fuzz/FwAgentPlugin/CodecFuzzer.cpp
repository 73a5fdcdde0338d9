// Base64 and hex texts come from a peer (keys, credentials): decoding never
// writes past the room it is given, and what decodes as a whole re-encodes
// to a text that decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AesCipher.h"
#include "CryptoCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int room = data[0] % 64; // a small room reaches the refusal paths
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);

    char out[80];
    std::memset(out, 0x5A, sizeof out);
    const int n = fwagent::Base64Decode(text.c_str(), out, room);
    if (n > room)
        std::abort();
    for (size_t i = static_cast<size_t>(n > 0 ? n : 0); i < sizeof out; ++i)
        if (out[i] != 0x5A)
            std::abort();
    if (n > 0) {
        char *encoded = nullptr;
        if (fwagent::Base64Encode(reinterpret_cast<const unsigned char *>(out), n, &encoded) < 0)
            std::abort();
        char again[80];
        const int m = fwagent::Base64Decode(encoded, again, sizeof again);
        delete[] encoded;
        if (m != n || std::memcmp(again, out, static_cast<size_t>(n)) != 0)
            std::abort();
    }

    std::memset(out, 0x5A, sizeof out);
    const int h = fwagent::HexDecode(text, out, room);
    if (h < 0 || h > room)
        std::abort();
    for (size_t i = static_cast<size_t>(h); i < sizeof out; ++i)
        if (out[i] != 0x5A)
            std::abort();

    // Decryption of peer text into a small buffer.
    static const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    fwagent::CAesCipher cipher(128, fwagent::CAesCipher::kModeECB);
    cipher.SetKey(nullptr, 0, key, sizeof key);
    std::memset(out, 0x5A, sizeof out);
    int length = 0;
    if (cipher.DecryptFromBase64(text.data(), static_cast<int>(text.size()), out, room, &length) == 0 &&
        (length + 1 > room || out[length] != '\0'))
        std::abort();
    for (size_t i = static_cast<size_t>(room); i < sizeof out; ++i)
        if (out[i] != 0x5A)
            std::abort();
    std::memset(out, 0x5A, sizeof out);
    const int b = cipher.BlockDecryptFromHex(text, out, room);
    if (b > room)
        std::abort();
    for (size_t i = static_cast<size_t>(room); i < sizeof out; ++i)
        if (out[i] != 0x5A)
            std::abort();
    return 0;
}
