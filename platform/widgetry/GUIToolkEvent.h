#pragma once
// The toolkit's event that carries one int to the application's filters,
// of the first user type (1000).
#include <QEvent>

namespace Widgetry {

class CGUIToolkEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::User;

    explicit CGUIToolkEvent(int nValue) : QEvent(kType), m_nValue(nValue) {}
    int GetValue() const { return m_nValue; }

private:
    int m_nValue;
};

} // namespace Widgetry
