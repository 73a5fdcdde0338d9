// A process that exports the configuration of a program folder and stops
// once its copies are gathered, saying "staged" on its standard output, for
// a test to kill it there:
//   talvix_export_child <program folder> <archive>
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QString>

#include "DBExportImpl.h"
#include "callrecorder/Injection.h"
#include "schemashift/ZipAndUnzip.h"
#include "zezoz/FileUtil.h"

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    Zezoz::FileUtil::SetCurExeDirForTest(argv[1]);
    SchemaShift::CZipAndUnzip::CompressHook().Set([] {
        std::fputs("staged\n", stdout);
        std::fflush(stdout);
        for (;;)
            pause();
    });
    talvix::CDBExportImpl impl;
    impl.SetFilePath(QString::fromLocal8Bit(argv[2]));
    return impl.Export() ? 0 : 1;
}
