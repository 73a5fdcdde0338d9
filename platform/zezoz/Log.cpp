#include "zezoz/Log.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <log4cxx/consoleappender.h>
#include <log4cxx/fileappender.h>
#include <log4cxx/helpers/bytearrayinputstream.h>
#include <log4cxx/helpers/optionconverter.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/mdc.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/rolling/rollingfileappender.h>
#include <log4cxx/rolling/rollingpolicybase.h>

#include "zezoz/FileUtil.h"
#include "zezoz/SystemErrorText.h"

namespace Zezoz {

constexpr const char *details::CLog::kConfigFileName;
constexpr const char *details::CLog::kLogDirVariable;
constexpr const char *details::CLog::kPattern;
constexpr const char *details::CLog::kFunctionKey;

std::string FormatLogText(const char *format, ...)
{
    char buffer[kLogTextBufferSize] = {0};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

namespace {

// The start of the character at or before at: never inside a UTF-8 sequence.
size_t CharacterStart(const std::string &text, size_t at)
{
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

} // namespace

std::vector<std::string> LogTextLines(const std::string &lead, const std::string &text)
{
    const size_t line = kLogTextBufferSize - 1;
    // Room for "(part k of n) " with any count a text of this size can need.
    const size_t markRoom = 32;
    // A lead so long that it leaves little room is cut: the text is what
    // must reach the log.
    const std::string head = lead.substr(0, CharacterStart(lead, std::min(lead.size(), line / 4)));
    if (head.size() + text.size() <= line && head.size() == lead.size())
        return {head + text};
    const size_t room = line - head.size() - markRoom;
    std::vector<std::string> pieces;
    size_t at = 0;
    while (at < text.size()) {
        if (text.size() - at <= room) {
            pieces.push_back(text.substr(at));
            break;
        }
        const size_t lineBreak = text.rfind('\n', at + room - 1);
        if (lineBreak != std::string::npos && lineBreak >= at) {
            pieces.push_back(text.substr(at, lineBreak - at));
            at = lineBreak + 1;
            continue;
        }
        size_t end = CharacterStart(text, at + room);
        if (end <= at)
            end = at + room;
        pieces.push_back(text.substr(at, end - at));
        at = end;
    }
    std::vector<std::string> lines;
    for (size_t k = 0; k < pieces.size(); ++k)
        lines.push_back(head + "(part " + std::to_string(k + 1) + " of " + std::to_string(pieces.size()) + ") " +
                        pieces[k]);
    return lines;
}

std::string GetLogFolder()
{
    const char *dir = std::getenv(details::CLog::kLogDirVariable);
    if (dir != nullptr && *dir != '\0')
        return dir;
    return FileUtil::GetCurExeDirUtf8() + "log";
}

namespace details {

namespace {
// Set by UninitLog, cleared by InitLog: the destructor of the application
// logs after the logger's shut-down, and log4cxx would then complain on
// stderr that no appender is left.
std::atomic<bool> g_bShutDown{false};

// The largest configuration read: far above any the program ships.
const size_t kMaxConfigBytes = 1 << 20;

// A locale whose character set is UTF-8; (locale_t)0 when none is installed.
locale_t Utf8Locale()
{
    static const locale_t utf8 = [] {
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (const locale_t made = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
                return made;
        return static_cast<locale_t>(nullptr);
    }();
    return utf8;
}

// log4cxx turns the narrow texts it is given (the configuration's values,
// the environment's, the messages) into its own and its file names back by
// the character set of the calling thread's locale. The program's texts and
// paths are UTF-8 whatever the locale, and whenever they are read (the log
// is set up before the application sets the locale), so every call into
// log4cxx runs with UTF-8 as this thread's character set.
class CUtf8Calls
{
public:
    CUtf8Calls() : m_previous(Utf8Locale() != nullptr ? uselocale(Utf8Locale()) : static_cast<locale_t>(nullptr)) {}
    ~CUtf8Calls()
    {
        if (m_previous != nullptr)
            uselocale(m_previous);
    }
    CUtf8Calls(const CUtf8Calls &) = delete;
    CUtf8Calls &operator=(const CUtf8Calls &) = delete;

private:
    locale_t m_previous;
};

// The configuration file's bytes, read whole up to the bound; false with
// why it was not.
bool ReadConfig(const std::string &path, std::string &text, std::string &why)
{
    const std::string told = "The log's configuration [" + path + "] ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = told + "cannot be read: " + SystemErrorLogText(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        why = told + "cannot be read: " + SystemErrorLogText(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = told + "is not a file";
        ::close(fd);
        return false;
    }
    text.clear();
    char piece[8192];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = told + "cannot be read: " + SystemErrorLogText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(piece, static_cast<size_t>(n));
        if (text.size() > kMaxConfigBytes) {
            why = told + "is larger than " + std::to_string(kMaxConfigBytes) + " bytes";
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// What Properties::load made of a byte: log4cxx 1.0 reads a properties file
// as ISO-8859-1, each byte a letter of its own. The letters back to the
// bytes they were read from give the UTF-8 text the file holds.
std::string BytesOfLatinLetters(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
            bytes += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
            continue;
        }
        bytes += static_cast<char>(c);
    }
    return bytes;
}

// Whether this log4cxx reads a properties file's bytes as ISO-8859-1
// letters (1.0 does; later ones keep the bytes).
bool LoadsLatinLetters()
{
    static const bool latin = [] {
        const std::string probe = "a=\xC3\xBC\n";
        log4cxx::helpers::Properties props;
        props.load(std::make_shared<log4cxx::helpers::ByteArrayInputStream>(
            std::vector<unsigned char>(probe.begin(), probe.end())));
        return props.getProperty("a") != "\xC3\xBC";
    }();
    return latin;
}

// The properties of the file's text, keys and values as UTF-8.
bool LoadProperties(const std::string &text, log4cxx::helpers::Properties &props, std::string &why)
{
    log4cxx::helpers::Properties read;
    try {
        read.load(std::make_shared<log4cxx::helpers::ByteArrayInputStream>(
            std::vector<unsigned char>(text.begin(), text.end())));
    } catch (const std::exception &e) {
        why = std::string("The log's configuration cannot be read: ") + e.what();
        return false;
    }
    const bool latin = LoadsLatinLetters();
    for (const std::string &key : read.propertyNames())
        props.setProperty(latin ? BytesOfLatinLetters(key) : key,
                          latin ? BytesOfLatinLetters(read.getProperty(key)) : read.getProperty(key));
    return true;
}

// ---- The log's paths, taken literally.
//
// log4cxx expands "${NAME}" in every value it is given (from the
// environment, then from the properties, again in what it put in), and reads
// a rolling appender's file name as a pattern of its own ("%d{...}", "%i").
// A program or log folder may hold either ("Kameras 100%", a folder a script
// made of an unexpanded variable): the folder, and every file a
// configuration logs to, must name that very place. So the files' paths are
// worked out here and set on the appenders in code once log4cxx has made
// them; log4cxx never reads them.

const char kVariableLead[] = "${";
const char kLogFolderReference[] = "${TALVIX_LOG_DIR}";
// Where an appender's file points while log4cxx makes it: a place that
// takes what it is given and makes nothing.
const char kPlaceholderFile[] = "/dev/null";
// How deep properties that name other properties are followed.
const int kMaxReferenceDepth = 16;

// A key that no environment variable can answer (log4cxx asks the
// environment with the key's C text, which this one ends before it starts);
// its property holds "$". "${<key>}" is how a value hands log4cxx a "$" that
// it must not read as the start of a reference.
std::string DollarKey() { return std::string(1, '\0') + "dollar"; }

std::string EscapeDollars(const std::string &text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '$' ? kVariableLead + DollarKey() + "}" : std::string(1, c);
    return escaped;
}

// The text as a file name pattern reads it back: each "%" doubled.
std::string EscapePercents(const std::string &text)
{
    std::string escaped;
    for (char c : text)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

bool EqualsIgnoringCase(const std::string &a, const char *b)
{
    const std::string other(b);
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The value's references resolved as log4cxx resolves them (the environment
// first, then the properties, a name that has none giving nothing), except
// that the log folder and what the environment holds are taken as they are,
// never read for references again. A reference without its "}" is kept as
// it stands; one deeper than the bound gives nothing.
std::string ResolveLiterally(const std::string &value, const log4cxx::helpers::Properties &props,
                             const std::string &logFolder, int depth = 0)
{
    std::string resolved;
    size_t at = 0;
    for (;;) {
        const size_t lead = value.find(kVariableLead, at);
        if (lead == std::string::npos)
            return resolved + value.substr(at);
        const size_t end = value.find('}', lead);
        if (end == std::string::npos)
            return resolved + value.substr(at);
        resolved += value.substr(at, lead - at);
        const std::string name = value.substr(lead + 2, end - lead - 2);
        if (name == CLog::kLogDirVariable) {
            resolved += logFolder;
        } else if (!name.empty()) {
            const std::string outside = log4cxx::helpers::OptionConverter::getSystemProperty(name, std::string());
            if (!outside.empty())
                resolved += outside;
            else if (depth < kMaxReferenceDepth)
                resolved += ResolveLiterally(props.getProperty(name), props, logFolder, depth + 1);
        }
        at = end + 1;
    }
}

// The files the configuration's appenders log to, by appender name, each
// path worked out literally; in props each of those options is pointed at
// the placeholder, and every other value's reference to the log folder is
// replaced by the folder, escaped, so that log4cxx reads neither.
std::map<std::string, std::string> TakeLogFiles(log4cxx::helpers::Properties &props, const std::string &logFolder)
{
    static const char kAppenderPrefix[] = "log4j.appender.";
    std::map<std::string, std::string> files;
    // The values as the file gave them, for the references among them.
    log4cxx::helpers::Properties original;
    const std::vector<std::string> keys = props.propertyNames();
    for (const std::string &key : keys)
        original.setProperty(key, props.getProperty(key));
    for (const std::string &key : keys) {
        const std::string value = props.getProperty(key);
        std::string appender, option;
        if (key.compare(0, sizeof kAppenderPrefix - 1, kAppenderPrefix) == 0) {
            const std::string rest = key.substr(sizeof kAppenderPrefix - 1);
            const size_t dot = rest.find('.');
            if (dot != std::string::npos && rest.find('.', dot + 1) == std::string::npos) {
                appender = rest.substr(0, dot);
                option = rest.substr(dot + 1);
            }
        }
        if (!appender.empty() && (EqualsIgnoringCase(option, "file") || EqualsIgnoringCase(option, "filename"))) {
            files[appender] = ResolveLiterally(value, original, logFolder);
            props.setProperty(key, kPlaceholderFile);
            continue;
        }
        std::string replaced = value;
        for (size_t at = replaced.find(kLogFolderReference); at != std::string::npos;
             at = replaced.find(kLogFolderReference, at)) {
            const std::string folder = EscapeDollars(logFolder);
            replaced.replace(at, sizeof kLogFolderReference - 1, folder);
            at += folder.size();
        }
        if (replaced != value)
            props.setProperty(key, replaced);
    }
    props.setProperty(DollarKey(), "$");
    return files;
}

// Every appender the configuration made, once each.
std::vector<log4cxx::AppenderPtr> ConfiguredAppenders()
{
    std::vector<log4cxx::LoggerPtr> loggers = log4cxx::LogManager::getCurrentLoggers();
    loggers.push_back(log4cxx::Logger::getRootLogger());
    std::vector<log4cxx::AppenderPtr> appenders;
    for (const log4cxx::LoggerPtr &logger : loggers)
        for (const log4cxx::AppenderPtr &appender : logger->getAllAppenders())
            if (std::find(appenders.begin(), appenders.end(), appender) == appenders.end())
                appenders.push_back(appender);
    return appenders;
}

// Points each file appender made at its file, read as it is: the file it
// writes, and the names its rolled files take beside it (their patterns
// begin with the file's name, each "%" of it doubled so that the pattern
// reads it back as it is).
void SetLogFiles(const std::map<std::string, std::string> &files)
{
    const std::string placeholder = kPlaceholderFile;
    for (const log4cxx::AppenderPtr &appender : ConfiguredAppenders()) {
        const auto file = std::dynamic_pointer_cast<log4cxx::FileAppender>(appender);
        const auto path = files.find(appender->getName());
        if (!file || path == files.end())
            continue;
        if (const auto rolling = std::dynamic_pointer_cast<log4cxx::rolling::RollingFileAppender>(appender)) {
            if (const auto policy = std::dynamic_pointer_cast<log4cxx::rolling::RollingPolicyBase>(
                    rolling->getRollingPolicy())) {
                // Made from the placeholder, or from no name at all when the
                // number of backups came before the file among the options.
                std::string pattern = policy->getFileNamePattern();
                const bool fromPlaceholder = pattern.compare(0, placeholder.size(), placeholder) == 0;
                if (fromPlaceholder)
                    pattern.erase(0, placeholder.size());
                if (fromPlaceholder || pattern == ".%i")
                    policy->setFileNamePattern(EscapePercents(path->second) + pattern);
            }
        }
        file->setFile(path->second);
        log4cxx::helpers::Pool pool;
        file->activateOptions(pool);
    }
}

// Why a file the configuration logs to cannot be written, told by its cause
// (a folder of its path that cannot be made, or the file itself); empty when
// each can.
std::string UnwritableLogFile()
{
    std::vector<log4cxx::LoggerPtr> loggers = log4cxx::LogManager::getCurrentLoggers();
    loggers.push_back(log4cxx::Logger::getRootLogger());
    for (const log4cxx::LoggerPtr &logger : loggers) {
        for (const log4cxx::AppenderPtr &appender : logger->getAllAppenders()) {
            const auto file = std::dynamic_pointer_cast<log4cxx::FileAppender>(appender);
            if (!file)
                continue;
            const std::string path = file->getFile();
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), W_OK) == 0)
                continue;
            // What the appender met, met again: the folders it makes, then
            // the file.
            std::string notMade;
            int error = 0;
            if (!FileUtil::MakeFoldersOf(path, notMade, error))
                return "the folder [" + notMade + "] cannot be made: " + SystemErrorLogText(error);
            const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
            if (fd < 0)
                return "the file [" + path + "] cannot be written: " + SystemErrorLogText(errno);
            ::close(fd);
            return "the file [" + path + "] could not be opened";
        }
    }
    return std::string();
}

void Log(const log4cxx::LevelPtr &level, const std::string &name, const std::string &text,
         const log4cxx::spi::LocationInfo &location, const char *signature)
{
    if (g_bShutDown.load())
        return;
    const CUtf8Calls utf8;
    log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(name);
    if (!logger->isEnabledFor(level))
        return;
    std::string function;
    if (signature != nullptr) {
        function = signature;
    } else {
        const std::string className = location.getClassName();
        function = className.empty() ? location.getMethodName()
                                     : className + "::" + location.getMethodName();
    }
    // The layout's %M gives only the method name; the signature text rides
    // along as a diagnostic context entry for the duration of the call.
    log4cxx::MDC entry(CLog::kFunctionKey, function);
    logger->forcedLog(level, text, location);
}
} // namespace

CLog::CLog() = default;
CLog::~CLog() = default;

bool CLog::InitLog(const std::string &path)
{
    const CUtf8Calls utf8;
    m_initError.clear();
    std::string text;
    std::string why;
    log4cxx::helpers::Properties props;
    const bool loaded = ReadConfig(path, text, why) && LoadProperties(text, props, why);
    log4cxx::LogManager::resetConfiguration();
    g_bShutDown.store(false);
    if (loaded) {
        // ${TALVIX_LOG_DIR} is the environment's folder, else the program
        // folder's log/, whatever either holds.
        const std::map<std::string, std::string> files = TakeLogFiles(props, GetLogFolder());
        log4cxx::PropertyConfigurator::configure(props);
        SetLogFiles(files);
        const std::string unwritable = UnwritableLogFile();
        if (unwritable.empty())
            return true;
        why = "The log cannot be written: " + unwritable;
        log4cxx::LogManager::resetConfiguration();
    }
    auto layout = std::make_shared<log4cxx::PatternLayout>(kPattern);
    auto console = std::make_shared<log4cxx::ConsoleAppender>(layout);
    log4cxx::Logger::getRootLogger()->addAppender(console);
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getDebug());
    m_initError = why;
    return false;
}

void CLog::UninitLog()
{
    const CUtf8Calls utf8;
    g_bShutDown.store(true);
    log4cxx::LogManager::shutdown();
}

void CLog::Trace(const std::string &logger, const std::string &text,
                 const log4cxx::spi::LocationInfo &location)
{
    Log(log4cxx::Level::getTrace(), logger, text, location, nullptr);
}

void CLog::Trace(const std::string &logger, const std::string &text, const CLocationInfo &location)
{
    Log(log4cxx::Level::getTrace(), logger, text, location, location.GetSignature());
}

void CLog::Debug(const std::string &logger, const std::string &text,
                 const log4cxx::spi::LocationInfo &location)
{
    Log(log4cxx::Level::getDebug(), logger, text, location, nullptr);
}

void CLog::Debug(const std::string &logger, const std::string &text, const CLocationInfo &location)
{
    Log(log4cxx::Level::getDebug(), logger, text, location, location.GetSignature());
}

void CLog::Info(const std::string &logger, const std::string &text,
                const log4cxx::spi::LocationInfo &location)
{
    Log(log4cxx::Level::getInfo(), logger, text, location, nullptr);
}

void CLog::Info(const std::string &logger, const std::string &text, const CLocationInfo &location)
{
    Log(log4cxx::Level::getInfo(), logger, text, location, location.GetSignature());
}

void CLog::Warn(const std::string &logger, const std::string &text,
                const log4cxx::spi::LocationInfo &location)
{
    Log(log4cxx::Level::getWarn(), logger, text, location, nullptr);
}

void CLog::Warn(const std::string &logger, const std::string &text, const CLocationInfo &location)
{
    Log(log4cxx::Level::getWarn(), logger, text, location, location.GetSignature());
}

void CLog::Error(const std::string &logger, const std::string &text,
                 const log4cxx::spi::LocationInfo &location)
{
    Log(log4cxx::Level::getError(), logger, text, location, nullptr);
}

void CLog::Error(const std::string &logger, const std::string &text, const CLocationInfo &location)
{
    Log(log4cxx::Level::getError(), logger, text, location, location.GetSignature());
}

void CLog::Fatal(const std::string &logger, const std::string &text,
                 const log4cxx::spi::LocationInfo &location)
{
    Log(log4cxx::Level::getFatal(), logger, text, location, nullptr);
}

void CLog::Fatal(const std::string &logger, const std::string &text, const CLocationInfo &location)
{
    Log(log4cxx::Level::getFatal(), logger, text, location, location.GetSignature());
}

} // namespace details
} // namespace Zezoz

// One logger for the process: programs and plug-ins reach it through this
// library's exports.
ZEZOZ_SHARED_SINGLETON_DEFINE(Zezoz::details::CLog)
