// A session takes whatever the server sends: any text, after any change of
// the connection, is read and acted on or dropped, and nothing breaks. The
// session has no connection and the loops do not run, so nothing is sent
// and the notifications it posts are let go.
#include <cstddef>
#include <cstdint>
#include <string>

#include "UpgradeServer.h"

namespace {

FwAgentPlugin::CUpgradeServer *Session()
{
    static FwAgentPlugin::CUpgradeServer *session = [] {
        FwAgentPlugin::SharedKeyAgreement().SetGroupParameters();
        talvix::EndpointInfo endpoint;
        endpoint.Address = "127.0.0.1";
        auto *s = new FwAgentPlugin::CUpgradeServer("FUZZ", "fuzz", endpoint, false);
        s->AddRef(); // kept for the whole run
        // A key pair of its own, so that key answers reach the agreement.
        s->RequestExchangePublicKey();
        return s;
    }();
    return session;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    FwAgentPlugin::CUpgradeServer *session = Session();
    typedef FwAgentPlugin::IWebSocketClientObserver Observer;
    // The first byte: a change of the connection before the text, or none.
    const int change = data[0] % 4;
    if (change != 0) {
        Observer::Param state;
        state.State = change == 1 ? Observer::EstablishMsg : change == 2 ? Observer::CloseMsg : Observer::ConnectFailMsg;
        state.ConnectionId = 1;
        session->UpdateWebSocketClientState(state);
    }
    Observer::Param text;
    text.State = Observer::TextMsg;
    text.Text.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    text.ConnectionId = 1;
    session->UpdateWebSocketClientState(text);
    return 0;
}
