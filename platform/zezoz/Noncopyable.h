#pragma once
// Empty bases that state a class's intent.

namespace Zezoz {

// Objects that must not be copied (owners, loops, locks).
class CNoncopyable
{
protected:
    CNoncopyable() = default;
    ~CNoncopyable() = default;

public:
    CNoncopyable(const CNoncopyable &) = delete;
    CNoncopyable &operator=(const CNoncopyable &) = delete;
};

// Marks a class whose own members are not guarded: callers serialise access.
class CNonThreadSafe
{
protected:
    CNonThreadSafe() = default;
    ~CNonThreadSafe() = default;
};

} // namespace Zezoz
