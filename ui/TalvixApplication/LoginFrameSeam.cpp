/*
 * Keeps one process-wide factory and asks it for each login window, falling back to a wrapper
 * around CLoginFrame when none is set.
 */
#include "LoginFrameSeam.h"

#include "LoginFrame.h"

namespace Talvix {

namespace {

LoginFrameFactory &Factory()
{
    static LoginFrameFactory factory;
    return factory;
}

// The real login window behind the gate's interface.
class CRealLoginFrame : public ILoginFrame
{
public:
    QDialog *GetDialog() override { return &m_frame; }
    void SetLoginMode(int nMode) override { m_frame.SetLoginMode(nMode); }
    int GetLoginMode() const override { return m_frame.GetLoginMode(); }
    void OnHideLoginTip() override { m_frame.OnHideLoginTip(); }
    void OnCloseBtnClicked() override { m_frame.OnCloseBtnClicked(); }

private:
    // Held by value: the pointer from GetDialog() is valid only while this wrapper lives.
    CLoginFrame m_frame;
};

} // namespace

void SetLoginFrameFactory(const LoginFrameFactory &factory)
{
    Factory() = factory;
}

std::unique_ptr<ILoginFrame> CreateLoginFrame()
{
    // The second pair of parentheses calls the stored factory; a null result is passed on, not
    // replaced.
    if (Factory())
        return Factory()();
    return CreateRealLoginFrame();
}

std::unique_ptr<ILoginFrame> CreateRealLoginFrame()
{
    return std::make_unique<CRealLoginFrame>();
}

} // namespace Talvix
