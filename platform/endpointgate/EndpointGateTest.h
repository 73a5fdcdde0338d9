#pragma once
// Test hooks of the EndpointGate stand-in.
#include <string>

namespace EndpointGateTest {

// Not started, language 0, nothing injected, every device type category 0.
void Reset();
bool IsStarted();
int Language();
// The next `times` calls of operation ("dal::EndpointGateInit" or
// "dal::DeviceSyncTime::RequestSyncTime") fail: EndpointGateInit answers
// false; RequestSyncTime answers {module, code} and leaves the clock.
// times < 0: every call until Reset.
void InjectError(const std::string &operation, int module, int code, int times = 1);
// The category BrispDeviceTypeToDeviceCategory answers for that type code.
void SetDeviceCategory(unsigned int deviceType, int category);

} // namespace EndpointGateTest
