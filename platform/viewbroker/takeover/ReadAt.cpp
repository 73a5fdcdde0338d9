/*
 * Reads files in pieces through ReadProgramFile and turns them into text, lines or a hash.
 * ReadRecordAt builds on ReadTextAt and Lines: it takes the whole text, splits it, checks the head
 * line and hands back what follows. Each reader passes on the answer it got, so callers can tell a
 * missing file from an unreadable one; only a text too large or without its head turns a good read
 * into kUnreadable.
 */
#include "viewbroker/takeover/ReadAt.h"

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <QCryptographicHash>

namespace ViewBroker {
namespace takeover {

WorkingRead ReadTextAt(int folder, const char *name, std::string &text, int &error)
{
    text.clear();
    const WorkingRead read = ReadProgramFile(
        folder, name, FileLink::kNoLink, kMaxRecordBytes,
        [&text](const char *data, size_t size) { text.append(data, size); }, error);
    // The bound itself is allowed: a text of 16777216 bytes passes, one byte more gives EFBIG,
    // which RestoreFileNotRead words as no record.
    if (read == WorkingRead::kRead && text.size() > kMaxRecordBytes) {
        error = EFBIG;
        text.clear();
        text.shrink_to_fit();
        return WorkingRead::kUnreadable;
    }
    // A read that fails midway may already have appended pieces; no caller gets a partial text.
    if (read != WorkingRead::kRead)
        text.clear();
    return read;
}

QString NoRecordText(const std::string &shown)
{
    return QStringLiteral("\"%1\" in the program folder holds no record the program can read, and it is left as it "
                          "is")
        .arg(FromUtf8(shown));
}

QString RestoreFileNotRead(WorkingRead read, const std::string &shown, int error)
{
    if (read == WorkingRead::kUnreadable && error == EFBIG)
        return NoRecordText(shown);
    return WorkingFileNotRead(read, shown, error);
}

WorkingRead HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex, int &error)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const WorkingRead read = ReadProgramFile(
        folder, name.c_str(), FileLink::kNoLink, kWholeFile,
        [&hash](const char *data, size_t size) { hash.addData(data, static_cast<int>(size)); }, error, &st);
    // On any other answer hex keeps what the caller had in it, so the answer must be checked
    // first.
    if (read == WorkingRead::kRead)
        hex = hash.result().toHex().toStdString();
    return read;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

WorkingRead ReadRecordAt(int folder, const char *name, const std::string &shown, const char *head,
                         std::vector<std::string> &lines, QString &why, bool ended)
{
    lines.clear();
    std::string text;
    int error = 0;
    const WorkingRead read = ReadTextAt(folder, name, text, error);
    if (read == WorkingRead::kMissing)
        return read;
    if (read != WorkingRead::kRead) {
        why = RestoreFileNotRead(read, shown, error);
        return read;
    }
    lines = Lines(text);
    // Checked on the text because Lines gives the same two lines for "a\nb" and "a\nb\n".
    const bool cut = ended && !text.empty() && text.back() != '\n';
    text.clear();
    text.shrink_to_fit();
    if (lines.empty() || lines[0] != head || cut) {
        lines.clear();
        why = NoRecordText(shown);
        return WorkingRead::kUnreadable;
    }
    lines.erase(lines.begin());
    return read;
}

} // namespace takeover
} // namespace ViewBroker
