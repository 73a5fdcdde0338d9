#pragma once
// The toolkit's text label. Forms give it its text as two properties, the
// (translated) text and the punctuation after it, so that translations
// never carry the colon; it shows the two joined. It also tells when the
// mouse enters and leaves it, and when it was clicked (a left-button release
// over it). While something listens to its clicks, it is a control of the
// keyboard too (KeyRules.h): Tab stops at it and Space or Return click it;
// a label nothing listens to stays text.
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>

#include "widgetry/KeyRules.h"

namespace Widgetry {

class CLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString strText READ GetStrText WRITE SetStrText)
    Q_PROPERTY(QString strPunctuation READ GetStrPunctuation WRITE SetStrPunctuation)

public:
    explicit CLabel(QWidget *pParent = nullptr) : QLabel(pParent) {}
    explicit CLabel(const QString &strText, QWidget *pParent = nullptr) : QLabel(strText, pParent) {}

    QString GetStrText() const { return m_strText; }
    void SetStrText(const QString &strText)
    {
        m_strText = strText;
        setText(m_strText + m_strPunctuation);
    }
    QString GetStrPunctuation() const { return m_strPunctuation; }
    void SetStrPunctuation(const QString &strPunctuation)
    {
        m_strPunctuation = strPunctuation;
        setText(m_strText + m_strPunctuation);
    }

signals:
    void SignalMouseEnter();
    void SignalMouseLeave();
    void SignalMouseClicked();

protected:
    void enterEvent(QEvent *event) override
    {
        QLabel::enterEvent(event);
        emit SignalMouseEnter();
    }
    void leaveEvent(QEvent *event) override
    {
        QLabel::leaveEvent(event);
        emit SignalMouseLeave();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
            emit SignalMouseClicked();
    }
    void connectNotify(const QMetaMethod &signal) override
    {
        QLabel::connectNotify(signal);
        ClickByKeysWhileHeard(this, signal, QMetaMethod::fromSignal(&CLabel::SignalMouseClicked),
                              [this] { emit SignalMouseClicked(); });
    }
    void disconnectNotify(const QMetaMethod &signal) override
    {
        QLabel::disconnectNotify(signal);
        const QMetaMethod clicked = QMetaMethod::fromSignal(&CLabel::SignalMouseClicked);
        NoClickByKeysWhenUnheard(this, signal, clicked, [this, clicked] { return isSignalConnected(clicked); });
    }

private:
    QString m_strText;
    QString m_strPunctuation;
};

} // namespace Widgetry
