#pragma once
// Test hooks of the WebSocket transport stand-in: failed opens and sends,
// lost links, the incoming message cap.
#include <cstddef>

namespace WsTransportTest {

// Incoming messages (and frames) above this are refused: the transport
// closes the link, which counts as lost (WST_EVENT_NO_TYPE).
constexpr size_t kDefaultMaxMessageSize = 4 * 1024 * 1024;

// No injected failures; the default message cap.
void Reset();
// The next `times` WST_Open (or WST_Send) calls fail with code; times < 0:
// every call until Reset.
void InjectOpenFailure(int code, int times = 1);
void InjectSendFailure(int code, int times = 1);
// Aborts every established link without a closing handshake, as a broken
// network would; their number. Each reports WST_EVENT_NO_TYPE.
int DropLinks();
// Connections opened and not yet closed.
int HandleCount();
// Messages above size are refused from the next handshake on.
void SetMaxMessageSize(size_t size);

} // namespace WsTransportTest
