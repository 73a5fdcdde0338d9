// A process that runs one restore step on a program folder, for the tests to
// kill it part-way (with the kill shim loaded):
//   talvix_restore_child import <program folder> <archive>
//       the import of the archive, the device plug-in's database operation
//       taking "Device" and its key;
//   talvix_restore_child start <program folder> [<n>]
//       the start's database check and takeover; with n, putting the nth
//       file in place fails. The check's notices are printed, then the
//       takeover's.
// Exit code 0 when the step succeeded, 1 when it failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include "DBCheckImpl.h"
#include "DBImportImpl.h"
#include "DeviceDBOperation.h"
#include "callrecorder/Injection.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "zezoz/FileUtil.h"

int main(int argc, char **argv)
{
    if (argc < 4 && !(argc == 3 && std::strcmp(argv[1], "start") == 0))
        return 2;
    QCoreApplication app(argc, argv);
    Zezoz::FileUtil::SetCurExeDirForTest(argv[2]);
    int result = 0;
    if (std::strcmp(argv[1], "import") == 0) {
        DevicePlugin::CDeviceDBOperation device;
        talvix::SetDBOperationMapGetter([&device](talvix::DBOperationMap &map) { map["Device"] = &device; });
        talvix::CDBImportImpl impl;
        ViewBroker::CDBImportOperation operation(&impl);
        operation.SetImportedFile(QString::fromLocal8Bit(argv[3]));
        result = operation.Exec();
    } else if (std::strcmp(argv[1], "start") == 0) {
        if (argc == 4) {
            const int n = std::atoi(argv[3]);
            ViewBroker::DBOperationInjections().Inject("TakeOver", 1, 1, n - 1);
        }
        talvix::CDBCheckImpl impl;
        ViewBroker::CDBCheckOperation operation(&impl);
        result = operation.Exec();
        // The start's later steps change files before its notices reach the
        // screen: a kill may come in between.
        const std::string later = std::string(argv[2]) + "later-step";
        std::fclose(std::fopen(later.c_str(), "w"));
        unlink(later.c_str());
        // What the database check itself tells (a damaged database replaced).
        for (const QString &notice : impl.GetNotices())
            std::fprintf(stdout, "%s\n", notice.toUtf8().constData());
        std::fflush(stdout);
        impl.NoticesShown();
        if (!operation.GetTakeOverError().isEmpty()) {
            std::fprintf(stdout, "%s\n", operation.GetTakeOverError().toUtf8().constData());
            std::fflush(stdout);
            operation.TakeOverErrorShown();
        }
    } else {
        return 2;
    }
    if (result != 0)
        std::fprintf(stdout, "%s\n", ViewBroker::CErrorInfo::GetErrorInfo().toUtf8().constData());
    return result == 0 ? 0 : 1;
}
