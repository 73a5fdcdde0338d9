#pragma once
// The process-wide data-encryption manager of the database-update library:
// it keeps the set-up handed over at start-up for the configuration merge
// and the database update to read.
#include "viewbroker/AESParams.h"

#include <string>

namespace SchemaShift {

using AESParams = ViewBroker::AESParams;

class CDataEncryptionMgr {
public:
    // Everything Init was given, in its order.
    struct InitArgs {
        bool bConfigExisted = false;
        AESParams current;
        std::string strDBKey;
        bool bMaintainPresent = false;
        AESParams maintain;
        std::string strMaintainDBKey;
        AESParams previous;
        bool bMaintainSetupPresent = false;
    };

    // Keeps the values. False when the current parameters or the database
    // key are missing (they are kept all the same), or when a test asked for
    // a failure.
    static bool Init(bool bConfigExisted, const AESParams &current, const std::string &strDBKey,
                     bool bMaintainPresent, const AESParams &maintain, const std::string &strMaintainDBKey,
                     const AESParams &previous, bool bMaintainSetupPresent);
    // Forgets the values (the default parameters stay).
    static void UnInit();
    static bool IsInited();

    static AESParams GetAESParams();
    static AESParams GetMaintainAESParams();
    static AESParams GetPreviousAESParams();
    static std::string GetDBKey();
    static std::string GetMaintainDBKey();
    static InitArgs GetInitArgs();

    // Parameters of configuration values written before any set-up existed.
    // A setting; there is no built-in key, so they are empty until set.
    static AESParams GetDefaultAESParams();
    static void SetDefaultAESParams(const AESParams &params);

    // Test hook: make the following Init calls answer false.
    static void SetInitFault(bool bFail);
};

} // namespace SchemaShift
