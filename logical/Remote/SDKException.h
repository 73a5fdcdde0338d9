#pragma once
// The device SDK's exception handler, reached through
// Zezoz::CSingleton<CSDKException>. The SDK calls it on its own threads; it
// never touches entities there: a broken link to a device becomes a task on
// the device-SDK loop, which hands the device to the network data hub for
// log-out on the GUI thread.
#include "zezoz/Task.h"

namespace talvix {

class CSDKException
{
public:
    CSDKException() = default;
    CSDKException(const CSDKException &) = delete;
    CSDKException &operator=(const CSDKException &) = delete;

    // The SDK's exception callback is this class's from the first call to
    // the second.
    void RegisterSDKExceptionCallBack();
    void UnregisterSDKExceptionCallBack();

    // Called by the device SDK, one run at a time; user is not used.
    static void SDKExceptionCallBack(unsigned long type, long userId, long handle, void *user);
};

// Run on the device-SDK loop after an exchange exception: looks up the
// device of the login user id and asks the network data hub to log it out.
class CExceptionExchangeTask : public Zezoz::CTask
{
public:
    explicit CExceptionExchangeTask(int userId) : m_userId(userId) {}
    ~CExceptionExchangeTask() override;
    void Run() override;

    int GetUserID() const { return m_userId; }

private:
    const int m_userId;
};

} // namespace talvix
