/*
 * One process-wide state behind a mutex serves all the static methods. Init stores its arguments
 * as a set, the getters return copies of it or of one member, and UnInit puts an empty set in its
 * place. The default parameters and the scripted fault lie outside that set, so they outlast
 * UnInit.
 */
#include "schemashift/DataEncryptionMgr.h"

#include <mutex>

namespace SchemaShift {

namespace {

struct State {
    std::mutex mutex;
    bool bInited = false;
    bool bInitFault = false;
    CDataEncryptionMgr::InitArgs args;
    AESParams defaults;
};

// Built on the first call, so it is ready even for callers that run during static initialisation.
State &Get()
{
    static State s;
    return s;
}

} // namespace

bool CDataEncryptionMgr::Init(bool bConfigExisted, const AESParams &current, const std::string &strDBKey,
                              bool bMaintainPresent, const AESParams &maintain,
                              const std::string &strMaintainDBKey, const AESParams &previous,
                              bool bMaintainSetupPresent)
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.args.bConfigExisted = bConfigExisted;
    s.args.current = current;
    s.args.strDBKey = strDBKey;
    s.args.bMaintainPresent = bMaintainPresent;
    s.args.maintain = maintain;
    s.args.strMaintainDBKey = strMaintainDBKey;
    s.args.previous = previous;
    s.args.bMaintainSetupPresent = bMaintainSetupPresent;
    // Set whatever the answer below: after an Init with an empty database key, which returns
    // false, IsInited is still true.
    s.bInited = true;
    return !s.bInitFault && current.IsSet() && !strDBKey.empty();
}

void CDataEncryptionMgr::UnInit()
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.args = InitArgs();
    s.bInited = false;
}

bool CDataEncryptionMgr::IsInited()
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.bInited;
}

CDataEncryptionMgr::InitArgs CDataEncryptionMgr::GetInitArgs()
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.args;
}

// Each of these getters locks and copies separately, so an Init between two calls can mix old and
// new values. Call GetInitArgs once when values must belong together.
AESParams CDataEncryptionMgr::GetAESParams() { return GetInitArgs().current; }
AESParams CDataEncryptionMgr::GetMaintainAESParams() { return GetInitArgs().maintain; }
AESParams CDataEncryptionMgr::GetPreviousAESParams() { return GetInitArgs().previous; }
std::string CDataEncryptionMgr::GetDBKey() { return GetInitArgs().strDBKey; }
std::string CDataEncryptionMgr::GetMaintainDBKey() { return GetInitArgs().strMaintainDBKey; }

AESParams CDataEncryptionMgr::GetDefaultAESParams()
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.defaults;
}

void CDataEncryptionMgr::SetDefaultAESParams(const AESParams &params)
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.defaults = params;
}

void CDataEncryptionMgr::SetInitFault(bool bFail)
{
    State &s = Get();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Stays in force until called again with false.
    s.bInitFault = bFail;
}

} // namespace SchemaShift
