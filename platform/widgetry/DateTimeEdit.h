#pragma once
// The toolkit's date and time field: "yyyy-MM-dd hh:mm:ss", starting at
// today 00:00:00.
#include <QDate>
#include <QDateTimeEdit>
#include <QTime>

namespace Widgetry {

class CDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT

public:
    explicit CDateTimeEdit(QWidget *pParent = nullptr) : QDateTimeEdit(pParent)
    {
        setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0, 0)));
    }
};

} // namespace Widgetry
