#pragma once
// The start-up login window as the start-up gate drives it: the real login
// window unless a test plugs in a scripted one through the factory.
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
    virtual int GetLoginMode() const = 0;
    // Hides the password-rule tip.
    virtual void OnHideLoginTip() = 0;
    // What the window's close button does: reject, then quit.
    virtual void OnCloseBtnClicked() = 0;
};

using LoginFrameFactory = std::function<std::unique_ptr<ILoginFrame>()>;

// An empty factory returns to the real login window.
void SetLoginFrameFactory(const LoginFrameFactory &factory);
// A new login window; null only when a test's factory makes none.
std::unique_ptr<ILoginFrame> CreateLoginFrame();
// The real login window, whatever factory is plugged in.
std::unique_ptr<ILoginFrame> CreateRealLoginFrame();

} // namespace Talvix
