// Stream blocks and stream push replies from outside: the RTP header removal
// and the device plug-ins' header unwrap over arbitrary blocks (what is
// handed on must lie inside the block, or inside the copy of the wrapper),
// and the readers of the stream push replies. The first byte picks which.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sgw_client_preview.h"
#include "sgw_client_protocol_stream.h"

namespace {

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void RemoveRtp(const uint8_t *bytes, size_t size)
{
    SgwDataBlock block{bytes, static_cast<int32_t>(size)};
    if (!SgwRemoveRtpHeader(&block)) {
        Require(block.pData == bytes && block.iLength == static_cast<int32_t>(size), "unmoved block changed");
        return;
    }
    Require(size > 12, "short block moved");
    Require(block.pData >= bytes + 12 && block.iLength > 0, "payload before the header's end or empty");
    Require(block.pData + block.iLength <= bytes + size, "payload past the block");
}

void Unwrap(const uint8_t *bytes, size_t size)
{
    uint8_t copy[SGW_WRAPPED_HEADER_SIZE];
    SgwDataBlock header{nullptr, 0};
    SgwDataBlock block{bytes, static_cast<int32_t>(size)};
    if (!SgwUnwrapStreamHeader(block, copy, &header)) {
        Require(header.pData == nullptr, "dropped block handed on");
        return;
    }
    Require(size >= SGW_WRAPPED_HEADER_SIZE, "short wrapper taken");
    Require(std::memcmp(copy, bytes, SGW_WRAPPED_HEADER_SIZE) == 0, "copy differs");
    Require(header.pData == copy + SGW_WRAPPED_HEADER_DATA, "header outside the copy");
    Require(header.iLength >= 0 && header.iLength <= SGW_WRAPPED_HEADER_MAX, "header length out of range");
}

void ReadReplies(const uint8_t *bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(bytes), size);
    SgwXmlDoc play;
    int session = -7;
    std::string description;
    if (CTgwPlayStreamReq::ParsePlayStreamRsp(play, text.c_str(), &session, &description) == 0)
        Require(session >= 0, "negative session taken");
    else
        Require(session == -7, "session written by a failed read");
    SgwXmlDoc stop;
    CTgwStopStreamReq::ParseStopStreamRsp(stop, text.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    // Exactly the block's bytes, so reading past them is caught.
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[n ? n : 1]);
    std::memcpy(bytes.get(), data + 1, n);
    switch (data[0] % 3) {
    case 0: RemoveRtp(bytes.get(), n); break;
    case 1: Unwrap(bytes.get(), n); break;
    default: ReadReplies(bytes.get(), n); break;
    }
    return 0;
}
