#pragma once
// The toolkit's text label. Forms give it its text as two properties, the
// (translated) text and the punctuation after it, so that translations
// never carry the colon; it shows the two joined. It also tells when the
// mouse enters and leaves it, and when it was clicked (a left-button release
// over it).
#include <QLabel>
#include <QMouseEvent>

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

private:
    QString m_strText;
    QString m_strPunctuation;
};

} // namespace Widgetry
