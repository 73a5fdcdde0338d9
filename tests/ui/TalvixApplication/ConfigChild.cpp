// A process that runs the configuration step of a start on a program folder,
// for the tests to give it a disk that fails or changes part-way (with the
// kill shim loaded):
//   talvix_config_child <program folder>
// It runs the upgrade and the step's end, then prints what the start would
// have of it, a line each: "result 0|1", "error <text>", "notice <text>"
// (one per notice), "key <SHA-256 of the database key, or empty>" and
// "inited 0|1" (the data-encryption manager set up).
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QString>

#include "ConfigUpgradeManager.h"
#include "schemashift/DataEncryptionMgr.h"
#include "tablestore/SQRuda3.h"
#include "widgetry/TargetPath.h"

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QCoreApplication app(argc, argv);
    Widgetry::SetTargetPathForTest(QString::fromLocal8Bit(argv[1]));
    Talvix::CConfigUpgradeManager *upgrade = Talvix::CConfigUpgradeManager::Instance();
    QString error;
    const bool ok = upgrade->UpgradeConfigFiles(error);
    const std::string key = TableStore::CSQRuda3Conn::GetStaticKey();
    const bool inited = SchemaShift::CDataEncryptionMgr::IsInited();
    upgrade->FinishConfigUpgrade();
    std::printf("result %d\n", ok ? 1 : 0);
    std::printf("error %s\n", error.toUtf8().constData());
    for (const QString &notice : upgrade->GetNotices())
        std::printf("notice %s\n", notice.toUtf8().constData());
    std::printf("key %s\n",
                key.empty() ? ""
                            : QCryptographicHash::hash(QByteArray::fromStdString(key), QCryptographicHash::Sha256)
                                  .toHex()
                                  .constData());
    std::printf("inited %d\n", inited ? 1 : 0);
    return 0;
}
