#pragma once
// The AES parameters of the data-encryption set-up: a key and an
// initialisation vector, each as hex text.
#include <string>

namespace ViewBroker {

struct AESParams {
    std::string strKey; // 64 hex digits (256 bits)
    std::string strIV;  // 32 hex digits (128 bits)

    // Both strings non-empty.
    bool IsSet() const { return !strKey.empty() && !strIV.empty(); }
    bool operator==(const AESParams &o) const { return strKey == o.strKey && strIV == o.strIV; }
    bool operator!=(const AESParams &o) const { return !(*this == o); }
};

} // namespace ViewBroker
