#pragma once
// Process-wide state of the display renderer library.
#include "PortSupport/CriticalSection.h"
#include "PortSupport/PortTable.h"

class CDisplayPort;

// Memory limits (bytes). Both stay below 2 GiB, the address space the
// library was first made for; the device limit is the higher one so that
// open ports can keep drawing when no new port may be opened.
constexpr double kPortCreateMemoryLimit = 1468006400.0;  // 1400 MiB
constexpr double kDeviceResourceMemoryLimit = 1610612736.0; // 1536 MiB

using CDisplayPortTable = CPortTable<CDisplayPort>;
CDisplayPortTable &DisplayPortTable();

// Orders port creation, extension calls B and D, and drawing on external
// surfaces while a sibling library is active.
CCriticalSection &DisplayGlobalLock();

// Serialises drawing on the shared devices (render target 0 and the scene
// are device state): held from BeginDraw to EndDraw by both show exports,
// around the draw callback, and across DR_ExtCallD. Order: slot lock, draw
// lock, global lock, then the renderers' own locks.
CCriticalSection &DisplayDrawLock();

// Delegation table of 501 entries: entry 0 is 1 while at least one port is
// delegated, entry 1 + i while port index i is.
constexpr int kDelegationEntries = 501;
int DelegationEntry(int entry);
void MarkPortDelegated(int portIndex);
void ClearPortDelegated(int portIndex);
