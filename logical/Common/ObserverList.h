#pragma once
// The observer list of every notifying object of the logic layer: observers
// are called in the order they were added.
#include "ObserverListBase.h"

namespace talvix {

template <class Observer>
using CObserverList = CObserverListBase<Observer, ObserverOrder::OldestFirst>;

} // namespace talvix
