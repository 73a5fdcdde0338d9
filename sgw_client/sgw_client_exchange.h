#pragma once
// The request exchange that every short-connection operation of a session
// runs: build, send, receive, check the reply.
#include <memory>
#include <string>

#include "sgw_client_frame.h"
#include "sgw_client_protocol.h"

namespace sgw {

// Sends the request's text with its zero to ip:port (the port's low 16
// bits) and receives the reply into buffer, zeroed first. 0, or -1 with
// last error 1005 ("Transmit with Sgw failed!" under method unless quiet).
int Exchange(const std::string &ip, int port, const char *method, const SgwXmlDoc &request, char *buffer, int size,
             int *replyLen, bool quiet = false);

// Exchange, then the reply text into reply (1006 when not well formed),
// ParseCommonRsp (headError when it fails) and "Status" 200 (else that
// status as the last error).
int CommonExchange(const std::string &ip, int port, const char *method, const SgwXmlDoc &request, char *buffer,
                   int size, SgwXmlDoc &reply, TgwCommonRsp &head, int headError = SGW_ERR_RSP_INVALID);

// CommonExchange, then the command's own reader on the reply left by it:
// parse(reply, head) answers 0, or the last error is parseError.
template <typename Parse>
int AskGateway(const std::string &ip, int port, const char *method, const SgwXmlDoc &request, char *buffer,
               int size, Parse parse, int parseError = SGW_ERR_RSP_INVALID)
{
    SgwXmlDoc reply;
    TgwCommonRsp head;
    if (CommonExchange(ip, port, method, request, buffer, size, reply, head) != 0)
        return -1;
    if (parse(reply, head) != 0) {
        SetLastError(parseError);
        return -1;
    }
    return 0;
}

// Forms the XML answer of content into the host's zeroed buffer: 0 with last
// error 0, or -1 with formError when content is not well formed, 1014 when
// the answer leaves no room for its zero.
int GiveXmlAnswer(const std::string &content, int formError, char *out, int size);

// A reply buffer from the heap; null after logging message under method
// with last error 1002.
std::unique_ptr<char[]> NewReplyBuffer(size_t size, const char *method, const char *message);

} // namespace sgw
