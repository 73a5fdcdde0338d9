#pragma once
// Reference counting of the stand-ins' COM-shaped objects: AddRef and
// Release over an atomic count; the last Release deletes the object.
#include <atomic>
#include <cstdint>

namespace winshim {

template <class Interface>
class RefCounted : public Interface
{
public:
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<uint32_t> m_refs{1};
};

} // namespace winshim
