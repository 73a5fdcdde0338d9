#pragma once
// What the stand-in's files share.
#include <string>

namespace EndpointGateInternal {

// The injected failure of this call of operation, if any.
bool TakeInjected(const std::string &operation, int *module, int *code);
// Forgets the scripted cloud login answers.
void ResetCloudLogins();

} // namespace EndpointGateInternal
