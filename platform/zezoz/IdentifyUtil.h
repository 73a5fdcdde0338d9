#pragma once
// The identity utility: keeps the installation's identity record, a small
// fixed record of encryption parameters, in a private file of the program
// folder. Nothing here logs or records the key or the vector.
#include <cstddef>
#include <cstdint>

// The identity record, 112 bytes, as the utility stores it.
struct tagRegCfgInfo
{
    char szCipher[20]; // NUL-terminated: "AES" or "RSA"
    char szMode[20];   // "ECB", "CBC", "CFB" or "OFB"
    char szDigest[20]; // "sha256", "sha384" or "sha512"
    char szKey[17];    // 16 characters and a NUL
    char szIV[17];     // 16 characters and a NUL
    char reserved[2];  // gap before the numbers
    int32_t nKeyBits;  // 128 or 256
    int32_t nZero1;    // must be 0
    int32_t nSelector; // 0 to 2
    int32_t nZero2;    // must be 0
};
static_assert(sizeof(tagRegCfgInfo) == 112, "identity record keeps its size");
static_assert(offsetof(tagRegCfgInfo, szKey) == 60, "identity record layout");
static_assert(offsetof(tagRegCfgInfo, szIV) == 77, "identity record layout");
static_assert(offsetof(tagRegCfgInfo, nKeyBits) == 96, "identity record layout");
static_assert(offsetof(tagRegCfgInfo, nZero2) == 108, "identity record layout");

namespace Zezoz {
namespace IdentifyUtil {

// Answers of the utility.
constexpr uint32_t kOk = 0;
constexpr uint32_t kErrInvalidParam = 0x80000002;
constexpr uint32_t kErrNotStarted = 0x80000005;
constexpr uint32_t kErrNoIdentifyInfo = 0x8000000E; // no (readable) record yet
constexpr uint32_t kErrWriteFailed = 0x80000010;

// The record's file in the program folder (mode 0600).
constexpr const char *kFileName = "IdentifyInfo.dat";

// Starts the library on the stored record: kOk, or kErrNoIdentifyInfo while
// the program folder holds no readable record.
uint32_t InitIdentifyLib();
// kOk when the library was started; kErrNotStarted otherwise.
uint32_t ReleaseIdentifyLib();

// Stores the record (replacing the file whole). A file there that is no
// record is kept aside as "<file>.bad" (numbered after earlier ones) first.
uint32_t WriteIdenteifyInfo(const tagRegCfgInfo *pInfo);
// Reads the stored record into *pInfo: kOk, or kErrNoIdentifyInfo.
uint32_t ReadIdentifyInfo(tagRegCfgInfo *pInfo);

} // namespace IdentifyUtil
} // namespace Zezoz
