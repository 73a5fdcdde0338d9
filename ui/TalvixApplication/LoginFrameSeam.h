#pragma once
// The start-up login window as the start-up gate drives it. The login
// window (with the client password store) plugs in here by setting the
// factory; until then none is made. Tests plug in a scripted window.
#include <functional>
#include <memory>

class QDialog;

namespace Talvix {

class ILoginFrame
{
public:
    virtual ~ILoginFrame() = default;
    // The window: made without a parent, it emits SignalLauguageUpdate()
    // when the user switches the language in it, and its exec answers 1 when
    // the user logged in or created the password.
    virtual QDialog *GetDialog() = 0;
    // 0: create the first client password; 1: log in with it.
    virtual void SetLoginMode(int nMode) = 0;
    // Hides the password-rule tip.
    virtual void OnHideLoginTip() = 0;
};

using LoginFrameFactory = std::function<std::unique_ptr<ILoginFrame>()>;

// An empty factory: no login window is made.
void SetLoginFrameFactory(const LoginFrameFactory &factory);
// A new login window, or null while no factory is set.
std::unique_ptr<ILoginFrame> CreateLoginFrame();

} // namespace Talvix
