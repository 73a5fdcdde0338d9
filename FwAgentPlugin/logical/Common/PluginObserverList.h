#pragma once
// The observer list of every notifying object of the plug-in: new observers
// go to the front, so the most recent is called first. The walk and its
// rules are those of the program's own list.
#include "ObserverListBase.h"

namespace FwAgentPlugin {

template <class Observer>
class CObserverList
    : private talvix::CObserverListBase<Observer, talvix::ObserverOrder::NewestFirst>
{
    using Base = talvix::CObserverListBase<Observer, talvix::ObserverOrder::NewestFirst>;

public:
    bool Register(Observer *observer) { return Base::AddObserver(observer); }
    bool Unregister(Observer *observer) { return Base::RemoveObserver(observer); }
    bool UnregisterSync(Observer *observer)
    {
        return observer != nullptr && Base::RemoveObserverSync(observer);
    }
    using Base::Count;
    using Base::Notify;
};

} // namespace FwAgentPlugin
