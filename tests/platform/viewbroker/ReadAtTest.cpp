// The restore's records and lists are read within their bound: one larger
// holds no record the program can read, and the reader stops at the bound
// whatever the file's size; a file of a set is hashed whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "viewbroker/takeover/ReadAt.h"

using ViewBroker::WorkingRead;
using ViewBroker::takeover::kMaxRecordBytes;

namespace {

const char kHead[] = "talvix-test-record 1";

// A record of the head and one entry, size bytes in all.
void WriteRecord(const std::string &path, size_t size)
{
    const std::string head = std::string(kHead) + "\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head << std::string(size - head.size() - 1, 'x') << '\n';
}

// The bytes this process has asked the kernel to read so far.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

} // namespace

TEST(RestoreReadTest, ARecordUpToItsBoundIsReadAndOneByteMoreHoldsNoRecord)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string path = tmp.path().toStdString() + "/record";
    WriteRecord(path, kMaxRecordBytes);
    std::vector<std::string> lines;
    QString why;
    ASSERT_EQ(ViewBroker::takeover::ReadRecordAt(AT_FDCWD, path.c_str(), "record", kHead, lines, why),
              WorkingRead::kRead)
        << why.toStdString();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), kMaxRecordBytes - sizeof kHead - 1);

    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxRecordBytes + 1)), 0);
    EXPECT_EQ(ViewBroker::takeover::ReadRecordAt(AT_FDCWD, path.c_str(), "record", kHead, lines, why),
              WorkingRead::kUnreadable);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(why.toStdString(),
              "\"record\" in the program folder holds no record the program can read, and it is left as it is");
    // The text read so far is no part of any answer.
    std::string text = "left over";
    int error = 0;
    EXPECT_EQ(ViewBroker::takeover::ReadTextAt(AT_FDCWD, path.c_str(), text, error), WorkingRead::kUnreadable);
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(text.empty());
}

TEST(RestoreReadTest, AHugeRecordIsReadNoFurtherThanItsBoundWhileAFileOfASetIsHashedWhole)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const std::string path = tmp.path().toStdString() + "/huge";
    // Sparse: large to the reader, nothing on the disk.
    const size_t size = kMaxRecordBytes + (size_t(64) << 20);
    WriteRecord(path, 64);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);

    std::string text;
    int error = 0;
    const long long before = BytesRead();
    ASSERT_GE(before, 0);
    EXPECT_EQ(ViewBroker::takeover::ReadTextAt(AT_FDCWD, path.c_str(), text, error), WorkingRead::kUnreadable);
    const long long read = BytesRead() - before;
    EXPECT_EQ(error, EFBIG);
    EXPECT_LE(read, static_cast<long long>(kMaxRecordBytes) + (1 << 20)) << "read past the bound";

    // A database of a set is no record: it is hashed to its end, in pieces.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QCryptographicHash expected(QCryptographicHash::Sha256);
    ASSERT_TRUE(expected.addData(&file));
    struct stat st;
    std::string hex;
    ASSERT_EQ(ViewBroker::takeover::HashFileAt(AT_FDCWD, path, st, hex, error), WorkingRead::kRead);
    EXPECT_EQ(hex, expected.result().toHex().toStdString());
    EXPECT_EQ(static_cast<size_t>(st.st_size), size);
}
