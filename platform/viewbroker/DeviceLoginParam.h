#pragma once
// The device login record that the device wizard's pages fill, one per
// device, and hand to the public controller (EmitDeviceInfoFromWizzard).
#include <string>

#include <QList>
#include <QMetaType>
#include <QString>

struct tagDeviceLoginParam
{
    // How the device was found.
    enum { kAddByAddress = 0, kAddFromLan = 1, kAddBySerial = 3 };
    // The controller's own mode of a cloud hand-over: strSerialNo holds the
    // device's key, strExtraNarrow its domain, nExtra1 1 for automatic
    // mapping. Never a page's.
    enum { kZoduHandOver = 100 };

    quint16 wPort = 8000;
    int nAddMode = kAddByAddress;
    QString strNickName;
    QString strAddress; // IP address or domain name
    QString strSerialNo;
    QString strExtraText;
    QString strUserName;
    QString strPassword; // never logged or recorded
    std::string strExtraNarrow;
    QString strVerificationCode;
    int nExtra1 = 0;
    int nExtra2 = 0;
};

Q_DECLARE_METATYPE(tagDeviceLoginParam)
