#include "zezoz/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/fileinputstream.h>
#include <log4cxx/helpers/properties.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/mdc.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>

#include "zezoz/FileUtil.h"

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

void Log(const log4cxx::LevelPtr &level, const std::string &name, const std::string &text,
         const log4cxx::spi::LocationInfo &location, const char *signature)
{
    if (g_bShutDown.load())
        return;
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
    log4cxx::helpers::Properties props;
    bool loaded = false;
    try {
        props.load(std::make_shared<log4cxx::helpers::FileInputStream>(path));
        loaded = true;
    } catch (const std::exception &) {
        loaded = false;
    }
    log4cxx::LogManager::resetConfiguration();
    g_bShutDown.store(false);
    if (!loaded) {
        auto layout = std::make_shared<log4cxx::PatternLayout>(kPattern);
        auto console = std::make_shared<log4cxx::ConsoleAppender>(layout);
        log4cxx::Logger::getRootLogger()->addAppender(console);
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getDebug());
        return false;
    }
    // ${TALVIX_LOG_DIR} expands from the environment first, then from here.
    props.setProperty(kLogDirVariable, FileUtil::GetCurExeDirUtf8() + "log");
    log4cxx::PropertyConfigurator::configure(props);
    return true;
}

void CLog::UninitLog()
{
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
