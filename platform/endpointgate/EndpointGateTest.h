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

// The next cloud login dialog of Mid_Login is answered with name and
// password without being shown; answers queue in order. A cancel answers the
// dialog as its Cancel button does. Reset forgets what is queued.
void ScriptCloudLogin(const std::string &name, const std::string &password);
void ScriptCloudLoginCancel();
// Cloud login answers queued and not yet taken.
int PendingCloudLogins();

} // namespace EndpointGateTest
