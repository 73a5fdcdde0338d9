#pragma once
// The client configuration of the UI data controller: which edition of the
// product this client is.
#include <atomic>

namespace ViewBroker {

class CClientConfigManager
{
public:
    // 1: the OEM edition; any other value: the product's own edition.
    int GetVersionType() const { return m_versionType.load(); }
    // Set by whoever loads the client configuration (and by tests).
    void SetVersionType(int versionType) { m_versionType.store(versionType); }

private:
    std::atomic<int> m_versionType{0};
};

} // namespace ViewBroker
