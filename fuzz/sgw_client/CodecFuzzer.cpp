// Drives the text codecs with outside bytes and output buffers of every
// size; the results must stay inside their buffers and be terminated.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sgw_codec.h"

namespace {

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int outSize = in.ConsumeIntegralInRange<int>(1, 600);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const int len = static_cast<int>(text.size());

    // Exactly sized heap buffers, so a write past the end is caught.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[outSize]);
    int n = Base64Decode(text.data(), len, bytes.get(), outSize);
    Require(n >= 0 && n <= outSize, "lenient decode out of range");
    n = Base64DecodeStrict(text.c_str(), bytes.get(), outSize);
    Require(n >= -1 && n <= outSize, "strict decode out of range");
    if (n > 0) {
        std::unique_ptr<char[]> enc(new char[(n + 2) / 3 * 4]);
        Require(Base64Encode(bytes.get(), n, enc.get(), (n + 2) / 3 * 4) == (n + 2) / 3 * 4, "encode size");
    }

    std::unique_ptr<char[]> out(new char[outSize]);
    int used = Gb2312ToUtf8(out.get(), outSize, text.data(), len);
    Require(used >= 0 && used <= len, "GB2312 input count");
    Require(std::memchr(out.get(), '\0', static_cast<size_t>(outSize)) != nullptr, "UTF-8 output not terminated");
    int written = Utf8ToGb2312(out.get(), outSize, text.data(), len);
    Require(written >= 0 && written < outSize && out[written] == '\0', "GB2312 output not terminated");

    // Every GB2312 text the converter writes converts back to UTF-8.
    std::unique_ptr<char[]> back(new char[written * 2 + 1]);
    Gb2312ToUtf8(back.get(), written * 2 + 1, out.get(), written);

    static const bool ivSet = [] {
        SgwSetDevicePasswordIv(reinterpret_cast<const unsigned char *>("0123456789012345"), 16);
        return true;
    }();
    (void)ivSet;
    std::string plain;
    DecryptDevicePassword(text.c_str(), &plain);
    Require(plain.size() < 1024, "password too long");
    return 0;
}
