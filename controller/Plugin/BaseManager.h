#pragma once
// A manager that is started once and stopped once: Init and Uninit may be
// called any number of times; the private steps run only on a change.
namespace talvix {

class CBaseManager
{
public:
    void Init();
    void Uninit();

protected:
    CBaseManager() = default;
    ~CBaseManager() = default;
    CBaseManager(const CBaseManager &) = delete;
    CBaseManager &operator=(const CBaseManager &) = delete;

    virtual void InitPrivate() = 0;
    virtual void UninitPrivate() = 0;

private:
    bool m_bInit = false;
};

} // namespace talvix
