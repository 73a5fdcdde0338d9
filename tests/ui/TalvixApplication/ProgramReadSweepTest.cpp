// The real program's start whose disk fails one of its reads of the program
// folder, each read in turn: its open, once with an I/O error and once as
// another user's file answers, and, at the first open of each file it reads
// from, after a good open, every read of it or only the first with an I/O
// error: with an import of databases, configuration files and
// pictures pending, and with an import's pair of configuration files waiting
// in maintain/ beside a set on the refused record. Each start ends as the
// start without a fault ends, or tells the file (by its path in the program
// folder) and its error and changes nothing that depends on what it could
// not read: each part of what stood before is as it was or taken over
// whole, and the import's files are there byte for byte unless what they
// hold was taken over; the start after it, on a
// sound disk, then ends as the start without a fault ends, or the import is
// set aside whole with what was in use before kept (or, taken over whole,
// its set is set aside as taken over where it could not be removed). Each
// way of failing a read failed one (as the shim reports) in every shard that
// asked for it.
#include <errno.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>

#include "DatabaseQuery.h"
#include "ProgramFixture.h"
#include "schemashift/ZipAndUnzip.h"
#include "viewbroker/DataEncryptionConfigMgr.h"
#include "zezoz/EncryptAES.h"

using Talvix::test::CPristineFolder;
using Talvix::test::CXServer;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;
namespace fs = std::filesystem;

namespace {

// The cloud items, whose values "Setup.xml" keeps sealed under "DESetup.xml".
bool IsCloudItem(const std::string &name)
{
    if (name.compare(0, 4, "Item") != 0)
        return false;
    const int number = std::atoi(name.c_str() + 4);
    return (number >= 51 && number <= 56) || (number >= 59 && number <= 64);
}

// The values of the configuration document text, each cloud value opened
// under params ("<sealed: does not open>" when it does not).
std::map<std::string, std::string> ItemsOf(const std::string &text, const Zezoz::Encrypt::AESParams &params)
{
    std::map<std::string, std::string> items;
    const Zezoz::Encrypt::AESParams previous = Zezoz::Encrypt::SetAESParams(params);
    QRegularExpression item("<(\\w+)>\\s*(?:<Value>([^<]*)</Value>|<Value/>)");
    for (auto match = item.globalMatch(QString::fromStdString(text)); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const std::string name = m.captured(1).toStdString();
        std::string value = m.captured(2).toStdString();
        if (IsCloudItem(name) && !value.empty()) {
            std::string plain;
            value = Zezoz::Encrypt::AESBase64Decode(value, plain) ? "open:" + plain : "<sealed: does not open>";
        }
        items[name] = value;
    }
    Zezoz::Encrypt::SetAESParams(previous);
    return items;
}

// The text with each cloud value sealed anew from one set of parameters to
// the other, and the item named set to value.
std::string Resealed(const std::string &text, const Zezoz::Encrypt::AESParams &from,
                     const Zezoz::Encrypt::AESParams &to, const std::string &name, const std::string &value)
{
    QString out = QString::fromStdString(text);
    QRegularExpression item("<(\\w+)>(\\s*)<Value>([^<]*)</Value>");
    QString result;
    int last = 0;
    for (auto match = item.globalMatch(out); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        std::string inner = m.captured(3).toStdString();
        const std::string itemName = m.captured(1).toStdString();
        if (IsCloudItem(itemName) && !inner.empty()) {
            std::string plain, sealed;
            Zezoz::Encrypt::SetAESParams(from);
            Zezoz::Encrypt::AESBase64Decode(inner, plain);
            Zezoz::Encrypt::SetAESParams(to);
            Zezoz::Encrypt::Base64AndAESEncode(plain, sealed);
            inner = sealed;
        }
        result += out.mid(last, m.capturedStart() - last);
        result += QStringLiteral("<%1>%2<Value>%3</Value>")
                      .arg(m.captured(1), m.captured(2), QString::fromStdString(inner));
        last = m.capturedEnd();
    }
    result += out.mid(last);
    const QString empty = QStringLiteral("<%1>\n    <Value/>").arg(QString::fromStdString(name));
    result.replace(empty, QStringLiteral("<%1>\n    <Value>%2</Value>")
                              .arg(QString::fromStdString(name), QString::fromStdString(value)));
    return result.toStdString();
}

Zezoz::Encrypt::AESParams ParamsOf(const std::string &path)
{
    ViewBroker::CDataEncryptionConfigMgr config;
    config.LoadConfig(path);
    return config.GetAESParams();
}

// What an operator meets of a start in the program folder: the databases'
// rows that tell the sets apart, the device key, the configuration's values
// (the sealed ones opened), the layout, the pictures, and what maintain/
// holds (a set aside by its files, whatever its number).
struct State
{
    std::vector<std::string> port, groups, channels;
    std::string key, layout;
    std::map<std::string, std::string> items, pictures, maintain;

    // The databases and the device key, which travel together.
    auto Databases() const { return std::tie(port, groups, channels, key); }

    bool operator==(const State &o) const
    {
        return std::tie(port, groups, channels, key, layout, items, pictures, maintain) ==
               std::tie(o.port, o.groups, o.channels, o.key, o.layout, o.items, o.pictures, o.maintain);
    }

    std::string Describe() const
    {
        std::ostringstream out;
        out << "port " << ::testing::PrintToString(port) << ", groups " << ::testing::PrintToString(groups)
            << ", channels " << ::testing::PrintToString(channels) << ", key " << QByteArray::fromStdString(key).toHex().left(8).toStdString() << ", layout " << layout
            << ", Item9 " << (items.count("Item9") ? items.at("Item9") : "-") << ", Item10 "
            << (items.count("Item10") ? items.at("Item10") : "-") << ", Item51 "
            << (items.count("Item51") ? items.at("Item51") : "-") << ", pictures "
            << ::testing::PrintToString(pictures) << ", maintain:";
        for (const auto &file : maintain)
            out << " " << file.first;
        return out.str();
    }
};

std::map<std::string, std::string> FilesUnder(const std::string &folder, const std::string &prefix)
{
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder))
        return files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[prefix + fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path().string());
    }
    return files;
}

State StateOf(const std::string &dir)
{
    State state;
    state.port = Talvix::test::QueryFirstColumn(dir + "System", "SELECT UpgradeServerPort FROM System");
    state.groups = Talvix::test::QueryFirstColumn(dir + "Entity", "SELECT Name FROM Grouping ORDER BY ID");
    state.channels = Talvix::test::QueryFirstColumn(dir + "Device", "SELECT Name FROM Channel ORDER BY GUID");
    state.key = ReadWholeFile(dir + "DevicePlugin.key");
    state.layout = ReadWholeFile(dir + "WidgetLayout/CustomWidgetLayout.xml");
    state.items = ItemsOf(ReadWholeFile(dir + "Setup.xml"), ParamsOf(dir + "DESetup.xml"));
    state.pictures = FilesUnder(dir + "map", "");
    for (const auto &entry : fs::directory_iterator(dir + "maintain")) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 10 && name.compare(name.size() - 10, 10, ".benchmark") == 0)
            continue;
        const std::string shown = name.compare(0, 13, "import.failed") == 0 ? "import.failed" : name;
        if (entry.is_directory()) {
            for (const auto &file : FilesUnder(entry.path().string(), shown + "/"))
                state.maintain.insert(file);
        } else {
            state.maintain[shown] = ReadWholeFile(entry.path().string());
        }
    }
    return state;
}

std::vector<std::string> Lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The part of what an operator meets that a file the import left in
// maintain/ holds: what the start takes over of it.
enum class Part { kDatabases, kValues, kLayout, kPictures, kSet };

Part PartOf(const std::string &name)
{
    const std::string base = name.substr(name.rfind('/') + 1);
    if (base == "Setup.xml" || base == "DESetup.xml")
        return Part::kValues;
    if (base == "CustomWidgetLayout.xml")
        return Part::kLayout;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".jpg") == 0)
        return Part::kPictures;
    for (const char *database : {"System", "Entity", "Device", "DevicePlugin.key"}) {
        if (base == database)
            return Part::kDatabases;
    }
    return Part::kSet;
}

// What a faulted start changed beyond what it took over whole (empty: nothing):
// each part is as before it or as the sound start ends it, and a file the
// import left in maintain/ stays byte for byte (at its place, or set aside
// with its set) unless the part it holds was taken over.
std::string Unaccounted(const State &before, const State &sound, const State &faulted)
{
    std::ostringstream out;
    const bool databases = faulted.Databases() != before.Databases();
    if (databases && faulted.Databases() != sound.Databases())
        out << "the databases are neither the ones before nor the ones taken over\n";
    const bool values = faulted.items != before.items;
    if (values && faulted.items != sound.items)
        out << "the configuration's values are neither the ones before nor the ones taken over\n";
    const bool layout = faulted.layout != before.layout;
    if (layout && faulted.layout != sound.layout)
        out << "the layout is neither the one before nor the one taken over\n";
    // Each picture is taken on its own: as it was before, or as taken over.
    const auto picture = [](const State &state, const std::string &name) {
        const auto found = state.pictures.find(name);
        return found == state.pictures.end() ? std::string("(none)") : found->second;
    };
    std::set<std::string> named;
    for (const State *state : {&before, &sound, &faulted})
        for (const auto &file : state->pictures)
            named.insert(file.first);
    std::set<std::string> takenPictures;
    for (const std::string &name : named) {
        const std::string now = picture(faulted, name);
        if (now == picture(before, name))
            continue;
        takenPictures.insert(name);
        if (now != picture(sound, name))
            out << "the picture " << name << " is neither the one before nor the one taken over\n";
    }
    const bool pictures = !takenPictures.empty();
    const auto taken = [&](Part part) {
        switch (part) {
        case Part::kDatabases:
            return databases;
        case Part::kValues:
            return values;
        case Part::kLayout:
            return layout;
        case Part::kPictures:
            return pictures;
        case Part::kSet:
            break;
        }
        return databases || values || layout || pictures;
    };
    const auto holds = [](const State &state, const std::string &name, const std::string &bytes) {
        const auto found = state.maintain.find(name);
        return found != state.maintain.end() && found->second == bytes;
    };
    // At its place, set aside with its set, or moved to where it waits.
    const auto stands = [](const State &state, const std::string &name, const std::string &bytes) {
        const std::string base = name.substr(name.rfind('/') + 1);
        for (const auto &file : state.maintain) {
            if (file.second == bytes && file.first.substr(file.first.rfind('/') + 1) == base)
                return true;
        }
        return false;
    };
    for (const auto &file : before.maintain) {
        if (stands(faulted, file.first, file.second))
            continue;
        // Gone as the sound start removes it, once what it holds is taken.
        const std::string base = file.first.substr(file.first.rfind('/') + 1);
        const bool itsPart = PartOf(file.first) == Part::kPictures ? takenPictures.count(base) != 0
                                                                  : taken(PartOf(file.first));
        if (stands(sound, file.first, file.second) || !itsPart)
            out << "maintain/" << file.first << " is gone or changed, and what it holds was not taken over\n";
    }
    // What came to stand in maintain/: as the sound start leaves it, or a
    // file of the import waiting byte for byte.
    for (const auto &file : faulted.maintain) {
        if (holds(before, file.first, file.second) || holds(sound, file.first, file.second))
            continue;
        // The record of a takeover that waits for the next start to finish
        // it, which the start after this one is judged by.
        if (file.first == "takeover-journal")
            continue;
        // The list of an import taken over, withdrawn so that no start takes
        // it again: the next start removes it with what it names.
        if (file.first == "import/manifest.withdrawn" && holds(before, "import/manifest", file.second))
            continue;
        if (!stands(before, file.first, file.second))
            out << "maintain/" << file.first << " is neither the import's nor what a sound start leaves\n";
    }
    return out.str();
}

enum class Scenario { kImportPending, kPairWaitingBesideARefusedSet };

void PrintTo(Scenario scenario, std::ostream *os)
{
    *os << (scenario == Scenario::kImportPending ? "ImportPending" : "PairWaitingBesideARefusedSet");
}

// The reads of a start are dealt out to shards that ctest runs as tests of
// their own, as the kill sweep's are.
constexpr int kReadShards = 24;

// How a read fails: its open, or its reads after a good open ("every" or
// "first": the kill shim's KILLSHIM_READS).
struct Fault
{
    const char *how;
    int error;
};
const Fault kFaults[] = {{"", EIO}, {"", EACCES}, {" every", EIO}, {" first", EIO}};
constexpr size_t kFaultCount = sizeof kFaults / sizeof kFaults[0];

std::string Describe(const Fault &fault)
{
    return std::string(fault.how[0] != '\0' ? "reads after the open," + std::string(fault.how) : "the open") +
           " with " + std::strerror(fault.error);
}

// The file whose read the shim failed, by its path in the program folder,
// from the lines the shim wrote ("<N> failed <path>"); empty when it failed
// none.
std::string FailedRead(const std::string &shimLog, const std::string &dir)
{
    std::string failed;
    for (const std::string &line : Lines(shimLog)) {
        const size_t at = line.find(" failed ");
        if (at != std::string::npos)
            failed = line.substr(at + 8).substr(dir.size());
    }
    return failed;
}

class ProgramReadSweepTest : public ProgramTest, public ::testing::WithParamInterface<std::tuple<Scenario, int>>
{
protected:
    ProgramReadSweepTest() { m_withoutQtOpenGl = true; }

    // The program folder after a first start, with what the scenario leaves
    // for the next one; before: what is in use before it.
    void Arrange(const CXServer &server, Scenario scenario, State &before)
    {
        std::string output;
        ASSERT_EQ(0, Run(Environment(server, true, "log-first"), &output)) << output;
        const Zezoz::Encrypt::AESParams working = ParamsOf(m_dir + "DESetup.xml");
        // The archive: this folder's files, told apart by a port, a group,
        // a key, a value, a layout and pictures, its sealed values sealed
        // under a set-up of its own.
        const std::string source = m_root + "/source/";
        fs::create_directories(source);
        for (const char *name : {"System", "Entity", "Device"})
            fs::copy_file(m_dir + name, source + name);
        Talvix::test::ExecuteSql(source + "System", "UPDATE System SET UpgradeServerPort = " +
                                                        std::to_string(FreePort()));
        Talvix::test::ExecuteSql(source + "Entity", "INSERT INTO Grouping (Name) VALUES ('imported group')");
        Talvix::test::ExecuteSql(source + "Device", "INSERT INTO Channel (GUID, DeviceGUID, Number, Name) VALUES "
                                                    "('imported-channel', 'imported-device', 1, 'imported channel')");
        std::ofstream(source + "DevicePlugin.key", std::ios::binary) << std::string(32, 'k');
        ViewBroker::CDataEncryptionConfigMgr config;
        ASSERT_TRUE(config.RegenerateConfig(source + "DESetup.xml"));
        const std::string setup = ReadWholeFile(m_dir + "Setup.xml");
        std::ofstream(source + "Setup.xml") << Resealed(setup, working, ParamsOf(source + "DESetup.xml"), "Item9",
                                                        "imported nine");
        std::ofstream(source + "CustomWidgetLayout.xml") << "<Config><Imported/></Config>";
        std::ofstream(source + "door.jpg") << "picture of the door";
        std::ofstream(source + "gate.jpg") << "picture of the gate";
        std::vector<std::string> entries;
        for (const auto &entry : fs::directory_iterator(source))
            entries.push_back(entry.path().string());
        const std::string archive = m_root + "/backup.zip";
        ASSERT_EQ(SchemaShift::CZipAndUnzip::kOk,
                  SchemaShift::CZipAndUnzip::CompressFromFilesToZip(archive, entries, -1, ""));
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(TALVIX_RESTORE_CHILD),
                    {"import", QString::fromStdString(m_dir), QString::fromStdString(archive)});
        ASSERT_TRUE(child.waitForFinished(kProcessBoundMs));
        ASSERT_EQ(0, child.exitCode()) << child.readAll().toStdString();
        if (scenario == Scenario::kPairWaitingBesideARefusedSet) {
            // Taken over at an earlier start that could not remove it: on the
            // record, so that this start sets it aside.
            const std::string digest =
                QCryptographicHash::hash(QByteArray::fromStdString(ReadWholeFile(m_dir + "maintain/import/manifest")),
                                         QCryptographicHash::Sha256)
                    .toHex()
                    .toStdString();
            std::ofstream(m_dir + "RefusedImports") << "talvix-refused-imports 1\n" << digest << " taken-over\n";
            // And an earlier import's pair, which waited for a start that could
            // read the working files.
            ASSERT_TRUE(config.RegenerateConfig(m_dir + "maintain/DESetup.xml"));
            std::ofstream(m_dir + "maintain/Setup.xml")
                << Resealed(setup, working, ParamsOf(m_dir + "maintain/DESetup.xml"), "Item10", "waiting ten");
        }
        before = StateOf(m_dir);
    }

    // Whether the start's log tells the file and the error: in a message
    // box, or in an Error line of a start that did not go on. A file that
    // stood before the start (in stood) is told by its path in the program
    // folder, never by its name alone, which another file there bears too;
    // one the start made itself (a private copy of an imported database) by
    // the name of what it is a copy of: "the imported database Entity". A
    // database's log is told by its database. Its whole path tells it too.
    ::testing::AssertionResult Told(const std::string &logDir, const std::string &relative,
                                    const std::set<std::string> &stood, int error, int exitCode) const
    {
        std::string name = relative;
        for (const char *suffix : {"-wal", "-shm", "-journal"}) {
            const size_t length = std::strlen(suffix);
            if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0)
                name.erase(name.size() - length);
        }
        std::string copyOf;
        if (stood.count(relative) == 0 && stood.count(name) == 0) {
            copyOf = name.substr(name.rfind('/') + 1);
            copyOf = copyOf.substr(0, copyOf.find('.'));
        }
        // The path whole: not the end of a longer one, nor its beginning.
        const auto bounded = [](const std::string &line, const std::string &name) {
            for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
                const char before = at == 0 ? ' ' : line[at - 1];
                const size_t end = at + name.size();
                const char after = end == line.size() ? ' ' : line[end];
                if (before != '/' && !std::isalnum(static_cast<unsigned char>(before)) && after != '/' &&
                    !std::isalnum(static_cast<unsigned char>(after)) && after != '.')
                    return true;
            }
            return false;
        };
        const std::string errorText = std::strerror(error);
        std::istringstream log(Log(logDir));
        std::string said;
        for (std::string line; std::getline(log, line);) {
            const bool box = line.find("Message [TalvixRuda]") != std::string::npos;
            const bool stopped = exitCode != 0 && line.find("] ERROR ") != std::string::npos;
            // Its whole path names it as well as its path in the folder.
            // A list of files under the folder it names ("stay in
            // "maintain/map": door.jpg (...)") names each by that folder.
            const size_t slash = name.rfind('/');
            const bool inFolder = slash != std::string::npos &&
                                  line.find("\"" + name.substr(0, slash) + "\": ") != std::string::npos &&
                                  bounded(line.substr(line.find("\"" + name.substr(0, slash) + "\": ")),
                                          name.substr(slash + 1));
            const bool names = bounded(line, name) || bounded(line, m_dir + name) || inFolder ||
                               (!copyOf.empty() && bounded(line, copyOf));
            if ((box || stopped) && names && line.find(errorText) != std::string::npos)
                return ::testing::AssertionSuccess();
            if (box || line.find("] ERROR ") != std::string::npos || line.find("] WARN ") != std::string::npos)
                said += line + "\n";
        }
        return ::testing::AssertionFailure() << "nothing told \"" << name << "\" with \"" << errorText
                                             << "\" (exit code " << exitCode << "):\n"
                                             << said;
    }
};

// Each shard fails its share of the reads, each in every way.
TEST_P(ProgramReadSweepTest, AStartWhoseDiskFailsAnyReadEndsAsWithoutItOrTellsItAndKeepsEverything)
{
    const Scenario scenario = std::get<0>(GetParam());
    const int shard = std::get<1>(GetParam());
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    State before;
    ASSERT_NO_FATAL_FAILURE(Arrange(server, scenario, before));
    // The files that stood before the start, by their paths in the program folder.
    std::set<std::string> stood;
    for (const auto &entry : fs::recursive_directory_iterator(m_dir)) {
        if (entry.is_regular_file())
            stood.insert(fs::relative(entry.path(), m_dir).string());
    }
    const CPristineFolder pristine(m_dir, m_root + "/pristine");
    auto shimmed = [&](const std::string &logDir, const std::string &reads, const std::string &shimLog) {
        QProcessEnvironment env = Environment(server, true, logDir);
        env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
        env.insert("LD_PRELOAD", TALVIX_KILL_SHIM);
        env.insert("KILLSHIM_UNDER", QString::fromStdString(m_dir));
        env.insert("KILLSHIM_READS", QString::fromStdString(reads));
        env.insert("KILLSHIM_LOG", QString::fromStdString(shimLog));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        return env;
    };

    // The start on a sound disk lists the reads, and what it ends with.
    const std::string readsLog = m_root + "/reads.txt";
    std::string output;
    ASSERT_EQ(0, Run(shimmed("log-sound", "log", readsLog), &output)) << output;
    const State sound = StateOf(m_dir);
    ASSERT_FALSE(sound == before) << "the start took nothing over: " << sound.Describe();
    std::vector<std::string> reads;
    std::set<long> readFrom; // the opens whose descriptor the start read (not only mapped)
    for (const std::string &line : Lines(readsLog)) {
        if (line.find(" read ") != std::string::npos)
            reads.push_back(line);
        else if (line.find(" readfrom ") != std::string::npos)
            readFrom.insert(std::atol(line.c_str()));
    }
    ASSERT_GT(reads.size(), static_cast<size_t>(shard)) << "no read is left to this shard";
    // The reads after a good open fail at the first open of each file that
    // the start reads from (a file it only maps, as a plug-in's library, has
    // no read to fail): a later open of it meets the same disk, and each
    // such start costs as much as a failed open, which every open gets.
    std::vector<bool> firstReadOfFile(reads.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < reads.size(); ++i) {
        firstReadOfFile[i] = readFrom.count(std::atol(reads[i].c_str())) != 0 &&
                             seen.insert(reads[i].substr(reads[i].find(" read ") + 6)).second;
    }

    // Of each way of failing, the starts of this shard that asked the shim
    // for it, and those where it failed a read: a way that fired nowhere
    // tested nothing (a shim that fails no read passes every start).
    size_t tried[kFaultCount] = {}, fired[kFaultCount] = {};
    for (size_t n = static_cast<size_t>(shard) + 1; n <= reads.size(); n += kReadShards) {
        for (size_t f = 0; f < kFaultCount; ++f) {
            const Fault &fault = kFaults[f];
            if (fault.how[0] != '\0' && !firstReadOfFile[n - 1])
                continue;
            const int error = fault.error;
            SCOPED_TRACE("read " + std::to_string(n) + " (" + reads[n - 1] + ") failing" + fault.how + " with " +
                         std::strerror(error));
            pristine.Restore();
            const std::string failLog = m_root + "/failed.txt";
            fs::remove(failLog);
            for (const char *logDir : {"log-faulted", "log-next"})
                fs::remove_all(m_root + "/" + logDir);
            const int code = Run(
                shimmed("log-faulted", std::to_string(n) + " " + std::to_string(error) + fault.how, failLog), &output);
            ASSERT_TRUE(code == 0 || code == 255) << code << "\n" << output << Log("log-faulted");
            // Which file it was: the read order may differ from the sound start's.
            const std::string failed = FailedRead(failLog, m_dir);
            ++tried[f];
            fired[f] += failed.empty() ? 0 : 1;
            const State faulted = StateOf(m_dir);
            if (faulted == sound)
                continue; // as if the read had not failed
            ASSERT_FALSE(failed.empty()) << "no read failed, yet the start ended otherwise: " << faulted.Describe();
            EXPECT_TRUE(Told("log-faulted", failed, stood, error, code)) << "ended with " << faulted.Describe();
            // What it ended with, against what stood before it.
            const std::string unaccounted = Unaccounted(before, sound, faulted);
            EXPECT_TRUE(unaccounted.empty()) << unaccounted << "failed " << failed << "\nbefore: " << before.Describe()
                                             << "\nafter the fault: " << faulted.Describe()
                                             << "\nwithout the fault: " << sound.Describe();
            // The next start, on a sound disk.
            ASSERT_EQ(0, Run(Environment(server, true, "log-next"), &output)) << output << Log("log-next");
            const State next = StateOf(m_dir);
            if (next == sound)
                continue;
            // Or the import set aside whole, what was in use kept.
            State kept = before;
            kept.maintain.clear();
            for (const auto &file : before.maintain) {
                if (file.first.compare(0, 7, "import/") == 0)
                    kept.maintain["import.failed/" + file.first.substr(7)] = file.second;
                else
                    kept.maintain.insert(file);
            }
            // Or taken over whole, but for the set's own removal, which did
            // not go: it is set aside as taken over.
            State takenAside = sound;
            for (const auto &file : kept.maintain) {
                if (file.first.compare(0, 14, "import.failed/") == 0)
                    takenAside.maintain.insert(file);
            }
            EXPECT_TRUE(next == kept || next == takenAside)
                << "failed " << failed << "\nafter the fault: " << faulted.Describe()
                << "\nthe next start: " << next.Describe() << "\nwithout the fault: " << sound.Describe()
                << "\nset aside whole: " << kept.Describe() << "\nor taken over and set aside: "
                << takenAside.Describe();
            if (HasFailure())
                return; // the first read that shows it is enough
        }
    }
    for (size_t f = 0; f < kFaultCount; ++f) {
        if (tried[f] > 0) {
            EXPECT_GT(fired[f], 0u) << "the shim failed no read of the " << tried[f] << " starts asked to fail "
                                    << Describe(kFaults[f]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRead, ProgramReadSweepTest,
                         ::testing::Combine(::testing::Values(Scenario::kImportPending,
                                                              Scenario::kPairWaitingBesideARefusedSet),
                                            ::testing::Range(0, kReadShards)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, int>> &info) {
                             return std::string(std::get<0>(info.param) == Scenario::kImportPending
                                                    ? "ImportPending"
                                                    : "PairWaitingBesideARefusedSet") +
                                    "Shard" + std::to_string(std::get<1>(info.param) + 1) + "Of" +
                                    std::to_string(kReadShards);
                         });

} // namespace
