#pragma once
// The rows of the I/O control dialog: one per alarm output, with its number,
// name, device address and, in the Operation column, its state.
#include <string>

#include <QStandardItemModel>

// What one row is built from.
struct AlarmOutRowParam
{
    QString name;           // "A->n" or "Dn->m"
    QString ipAddress;      // of the device
    int alarmOutNo = 0;     // the output number
    std::string deviceGuid; // of the device
    int isOff = 1;          // 1 when the output is off
};

// Item data of the rows.
enum AlarmControlRole {
    ROLE_ALARM_FILTER = 1355,     // column 2: "All|<address>|<GUID>"
    ROLE_ALARM_IS_OFF = 256,      // column 3: 1 off, 0 on
    ROLE_ALARM_OUT_NO = 732,      // column 3: the output number
    ROLE_ALARM_STATE_PIXMAP = 436, // column 3: the state picture (the table view's pixmap role)
    ROLE_ALARM_CURSOR = 476,      // column 3: the cursor over the cell
};

class CAlarmControlModel : public QStandardItemModel
{
    Q_OBJECT

public:
    static const char *const kOnPicture;
    static const char *const kOffPicture;

    explicit CAlarmControlModel(QObject *pParent = nullptr);

    // The Operation cell's look of a state: its picture and its background.
    static void SetStateLook(QStandardItem *pItem, bool bOff);

    void ClearRows();
    // Appends a row numbered after the rows there are.
    void AddAlarmOutRow(const AlarmOutRowParam &row);
    // Appends the one row of a device that is not logged in: its outputs
    // cannot be read, and the operator sees why they are missing. Its name
    // stands in the "Device I/O" column, "Offline" in the Operation column;
    // the row switches nothing.
    void AddOfflineDeviceRow(const QString &name, const QString &ipAddress, const std::string &deviceGuid);
};
