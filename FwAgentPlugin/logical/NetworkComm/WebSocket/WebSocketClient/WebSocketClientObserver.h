#pragma once
// What a WebSocket client tells its observers, and what it asks of the
// object that owns it.
#include <cstdint>
#include <string>

#include "zezoz/Error.h"

namespace FwAgentPlugin {

class IWebSocketClientObserver
{
public:
    enum { EstablishMsg = 0, ConnectFailMsg = 1, CloseMsg = 2, TextMsg = 3 };

    struct Param
    {
        int State = EstablishMsg;
        std::string Text;          // TextMsg only
        Zezoz::ErrorCode Error;    // ConnectFailMsg only
        // The established connection the event belongs to (EstablishMsg,
        // TextMsg); 0 otherwise. Each establishment gets a new number.
        uint64_t ConnectionId = 0;
    };

    virtual void UpdateWebSocketClientState(const Param &param) = 0;

protected:
    ~IWebSocketClientObserver() = default;
};

// The owner of a client: its notifications run while the owner is held, and
// it learns at once when the connection changes, on whichever thread.
class IWebSocketClientOwner
{
public:
    // A counted reference to the owner; false once the owner is going.
    virtual bool HoldOwner() = 0;
    virtual void ReleaseOwner() = 0;
    // The connection was established, lost or closed. No lock of the client
    // is held; the owner must not call out from here.
    virtual void OnConnectionChanged() = 0;

protected:
    ~IWebSocketClientOwner() = default;
};

} // namespace FwAgentPlugin
