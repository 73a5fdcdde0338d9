#pragma once
// The installation's identity record: made once, on the first run, before
// the logic layer starts; kept by the base library's identity utility.
#include <cstdint>
#include <string>

#include "zezoz/IdentifyUtil.h"

namespace Talvix {

// Whether the identity library runs. Reached through
// Zezoz::CSingleton<CIdentifyLibGuard>.
class CIdentifyLibGuard
{
public:
    // Starts the library: the utility's code, 0 for success (then the flag
    // is set).
    uint32_t Init();
    // Stops it: true when the utility answered 0 (then the flag is cleared).
    bool Release();
    bool IsInited() const { return m_bInited; }

private:
    bool m_bInited = false;
};

// The record the program writes: "AES", "ECB", "sha256", 128 bits, every
// other field zero.
tagRegCfgInfo DefaultIdentifyRecord();

// Writes a new record with a fresh key and vector (16 characters each, made
// from new random GUIDs); true when the utility stored it. Neither value is
// kept or logged.
bool CreateIdentifyRecord();

// A stored record, read back: true when the utility answered 0.
bool ReadIdentifyRecord(tagRegCfgInfo &record);

// The check of a record with its version text: version "1.0"; cipher "AES"
// or "RSA"; mode "ECB", "CBC", "CFB" or "OFB"; digest "sha256", "sha384" or
// "sha512"; key and vector of exactly 16 characters; key length 128 or 256;
// the two reserved numbers 0; selector 0 to 2.
bool IsIdentifyRecordValid(const std::string &version, const tagRegCfgInfo &record);

// True for an empty text or one of the digits 0 to 9 only.
bool IsAllDigits(const std::string &text);

} // namespace Talvix
