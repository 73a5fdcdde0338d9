#pragma once
// State of the library and the checks every exported function runs.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "sgw_client.h"
#include "sgw_log.h"

namespace sgw {

constexpr int kLocalIpLen = 160;

bool IsInited();

// Sets the calling thread's last error.
void SetLastError(int code);

// Common steps of an exported function: -1 (last error untouched) when the
// library is not started; otherwise the last error is cleared, a null
// required pointer gives 1004, and then a size of zero or less gives 1003.
// 0 when the call may go on.
int FrameEnter(std::initializer_list<const void *> required = {}, std::initializer_list<int> sizes = {});

// Local IP for stream sessions: staged by SGW_BindLocalIP, made active by the
// next successful login, switched off when any login session is destroyed.
void StageLocalIP(const char *ip);
void ActivateStagedLocalIP();
void ClearActiveLocalIP();
// Copies the active 160-byte field; false when no address is active.
bool GetActiveLocalIP(char out[kLocalIpLen]);

// Start values for the stream client library, in the order handed over.
void GetStreamStartValues(uint16_t out[4]);
std::string GetStartText();

SgwLogSettings GetLogSettings();

// The library's times in milliseconds, each kind scaled by its permille /
// 1000 with a floor of 1 ms: periods (how often its timers run: the
// heartbeat, the idle pass), limits (the silence or idleness a timer
// tolerates: the heartbeat's limit, the idle connection's age) and time-outs
// (how long a socket or a reply is waited for). Tests shorten the kind they
// study; the production scale is 1000 for all three, and a limit or
// time-out a test does not study keeps it, so that a loaded machine never
// reaches it.
void SetTimeScaleForTest(int periodPermille, int limitPermille, int timeoutPermille);
int ScaledPeriodMs(int ms);
int ScaledLimitMs(int ms);
int ScaledTimeoutMs(int ms);

// Tests point SGW_Init at a folder of their own in place of the folder of
// the running program (an empty text restores it).
void SetHostFolderForTest(const std::string &folder);

} // namespace sgw
