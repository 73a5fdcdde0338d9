/*
 * Makes GUID text from 16 random bytes, or takes it from a replacement source when one is
 * installed.
 */
#include "zezoz/GuidUtil.h"

#include <mutex>

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace Zezoz {
namespace GuidUtil {

namespace {
// Allocated once and never freed, so it stays usable while static objects are being destroyed.
std::mutex &SourceMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
std::function<std::string()> &Source()
{
    static std::function<std::string()> *source = new std::function<std::string()>;
    return *source;
}
} // namespace

std::string CreateGuid()
{
    {
        std::lock_guard<std::mutex> lock(SourceMutex());
        // The source runs with the mutex held, so it must not call CreateGuid or the setter
        // itself.
        if (Source())
            return Source()();
    }
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string();
    // 0xAB becomes 0x4B here, and 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(32);
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    OPENSSL_cleanse(bytes, sizeof bytes);
    return text;
}

void SetCreateGuidSourceForTest(std::function<std::string()> source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    // An empty function brings the random bytes back.
    Source() = std::move(source);
}

} // namespace GuidUtil
} // namespace Zezoz
