/*
 * Each channel query is a thin virtual forwarder that hands Read a pointer to the TElement method
 * of the same name and the value to answer while unbound. Read takes m_elementLock shared, tests
 * m_pElement and makes the call with the lock still held. GetChannelText19 skips Read for its
 * exclusive lock, and the two CheckChannelFlag methods skip it because they pass an argument. The
 * derived class supplies GetDeviceElementName and sets m_pElement itself, holding m_elementLock
 * exclusively while it does.
 */
#pragma once
// Answers the device-element operations from a bound element (a channel),
// or defaults while none is bound. The element pointer and its lock belong
// to the derived entity; reads of the element run in parallel, binding and
// unbinding exclude them.
#include <string>

#include <boost/thread/shared_mutex.hpp>

#include "AbstractEntity.h"

namespace talvix {

template <class TElement>
class CDeviceElement : public IAbstractDeviceElement
{
public:
    // Answered by the derived class, so it works with or without a bound element and takes no lock
    // here.
    std::string GetName() override { return GetDeviceElementName(); }
    virtual std::string GetDeviceElementName() = 0;

    std::string GetChannelText2() override { return Read(&TElement::GetChannelText2, std::string()); }
    int GetChannelValue3() override { return Read(&TElement::GetChannelValue3, -1); }
    std::string GetChannelText4() override { return Read(&TElement::GetChannelText4, std::string()); }
    int GetChannelValue5() override { return Read(&TElement::GetChannelValue5, -1); }
    int GetChannelValue6() override { return Read(&TElement::GetChannelValue6, 0); }
    int GetChannelValue7() override { return Read(&TElement::GetChannelValue7, 1); }
    ChannelRecord GetChannelRecord() override
    {
        return Read(&TElement::GetChannelRecord, ChannelRecord());
    }
    int GetChannelValue9() override { return Read(&TElement::GetChannelValue9, -1); }
    bool GetChannelFlag10() override { return Read(&TElement::GetChannelFlag10, false); }
    std::string GetChannelText11() override { return Read(&TElement::GetChannelText11, std::string()); }
    std::string GetChannelText12() override { return Read(&TElement::GetChannelText12, std::string()); }
    std::string GetChannelText13() override { return Read(&TElement::GetChannelText13, std::string()); }
    unsigned short GetChannelValue14() override
    {
        // The cast is needed: Read deduces R from both arguments, and a plain 0 would make it int
        // against unsigned short and fail to compile.
        return Read(&TElement::GetChannelValue14, static_cast<unsigned short>(0));
    }
    int GetChannelValue15() override { return Read(&TElement::GetChannelValue15, 0); }
    bool GetChannelFlag16() override { return Read(&TElement::GetChannelFlag16, false); }
    bool GetChannelFlag17() override { return Read(&TElement::GetChannelFlag17, false); }
    std::string GetChannelText18() override { return Read(&TElement::GetChannelText18, std::string()); }
    std::string GetChannelText19() override
    {
        // The one forwarder that excludes binding and other readers.
        boost::unique_lock<boost::shared_mutex> lock(m_elementLock);
        return m_pElement ? m_pElement->GetChannelText19() : std::string();
    }
    bool GetChannelFlag20() override { return Read(&TElement::GetChannelFlag20, false); }
    bool CheckChannelFlag21(int value) override
    {
        // The lock is taken before the pointer is tested, so the element cannot be unbound between
        // the test and the call.
        boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
        return m_pElement ? m_pElement->CheckChannelFlag21(value) : false;
    }
    bool CheckChannelFlag22(int value) override
    {
        boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
        return m_pElement ? m_pElement->CheckChannelFlag22(value) : false;
    }
    std::string GetChannelText23() override { return Read(&TElement::GetChannelText23, std::string()); }
    int GetChannelValue24() override { return Read(&TElement::GetChannelValue24, -1); }

protected:
    // Calls a reading operation of the bound element under the shared lock.
    template <class R, class C>
    R Read(R (C::*op)(), R unbound)
    {
        // C is deduced apart from TElement because a method that TElement inherits has a member
        // pointer of its base class type. The lock is not recursive, so a derived class must not
        // call a forwarder while it holds m_elementLock exclusively.
        boost::shared_lock<boost::shared_mutex> lock(m_elementLock);
        return m_pElement ? (m_pElement->*op)() : unbound;
    }

    TElement *m_pElement = nullptr;
    mutable boost::shared_mutex m_elementLock;
};

} // namespace talvix
