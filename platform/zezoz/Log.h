#pragma once
// The program's logger, over log4cxx. Every line carries the date-time, the
// thread, the level, the logger name, the message and the source location:
// the file and line, and the function signature text the caller gives.
#include <cstddef>
#include <string>
#include <vector>

#include <log4cxx/spi/location/locationinfo.h>

#include "zezoz/Singleton.h"

// A location from a literal file text and a literal function signature text,
// at the current line. Non-literal arguments do not compile: the location
// keeps the pointers.
#define ZEZOZ_LOCATION(file, signature) \
    ::Zezoz::CLocationInfo("" file, "" signature, __LINE__)

namespace Zezoz {

// A log4cxx location that also keeps the whole function signature text
// (log4cxx itself gives back only the class and method names).
class CLocationInfo : public log4cxx::spi::LocationInfo
{
public:
    CLocationInfo(const char *file, const char *signature, int line)
        : log4cxx::spi::LocationInfo(file, file, signature, line), m_signature(signature)
    {
    }
    const char *GetSignature() const { return m_signature; }

private:
    const char *m_signature;
};

// Size of the zero-filled buffer that log texts are formatted into.
constexpr size_t kLogTextBufferSize = 4096;

// printf-style formatting into a zero-filled 4096-byte buffer; longer
// results are cut to 4095 bytes.
std::string FormatLogText(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A text logged whole though one line cannot hold it (a box or notice
// shown to the operator): the lead and the text in as few lines as hold it,
// each within the buffer above. A text that fits is one line, the lead and
// the text. A longer one is cut after a line break where one falls within a
// line's room, else at a character's boundary, and each line reads
// "<lead>(part k of n) <piece>"; its pieces, joined in order, are the text
// but for the line breaks cut at.
std::vector<std::string> LogTextLines(const std::string &lead, const std::string &text);

// The folder of the log files: $TALVIX_LOG_DIR, or log/ of the program
// folder when it is unset or empty (no trailing '/').
std::string GetLogFolder();

namespace details {

class CLog
{
public:
    // Name of the configuration file in the program folder.
    static constexpr const char *kConfigFileName = "client.log4cxx.properties";
    // Environment variable naming the log folder; when unset or empty the
    // log/ folder of the program folder is used.
    static constexpr const char *kLogDirVariable = "TALVIX_LOG_DIR";
    // The pattern of the shipped configuration and of the console fallback.
    // %X{function} is the caller's function signature text.
    static constexpr const char *kPattern =
        "%d{yyyy-MM-dd HH:mm:ss.SSS} [%t] %-5p %c - %m (%F:%L %X{function})%n";
    // Key under which a log event carries the function signature text.
    static constexpr const char *kFunctionKey = "function";

    CLog();
    ~CLog();

    // Replaces the whole log4cxx configuration (appenders added before are
    // dropped) by the properties file at path. The file's texts, the
    // environment's and the paths are UTF-8 whatever the locale. A file an
    // appender logs to, and the names its rolled files take, are read as
    // they are: "${...}" or "%" in the log folder (or in what a reference
    // of the file's option gives) is part of the name. When the
    // file cannot be read, or a file it logs to cannot be written (a folder
    // that cannot be made, a file without rights), logs to the console with
    // kPattern and answers false; GetInitError then says why.
    bool InitLog(const std::string &path);
    // Why the last InitLog fell back to the console, naming the file or
    // folder and the system's error; empty when it did not.
    const std::string &GetInitError() const { return m_initError; }
    bool Init(const std::string &path) { return InitLog(path); }
    // Flushes and closes every appender. Lines logged after it, until the
    // next InitLog, are dropped.
    void UninitLog();

    // A plain LocationInfo carries the class and method names only; a
    // CLocationInfo (ZEZOZ_LOCATION) carries the whole signature text.
    // Trace lines sit below Debug: the shipped configuration drops them.
    void Trace(const std::string &logger, const std::string &text,
               const log4cxx::spi::LocationInfo &location);
    void Trace(const std::string &logger, const std::string &text, const CLocationInfo &location);
    void Debug(const std::string &logger, const std::string &text,
               const log4cxx::spi::LocationInfo &location);
    void Debug(const std::string &logger, const std::string &text, const CLocationInfo &location);
    void Info(const std::string &logger, const std::string &text,
              const log4cxx::spi::LocationInfo &location);
    void Info(const std::string &logger, const std::string &text, const CLocationInfo &location);
    void Warn(const std::string &logger, const std::string &text,
              const log4cxx::spi::LocationInfo &location);
    void Warn(const std::string &logger, const std::string &text, const CLocationInfo &location);
    void Error(const std::string &logger, const std::string &text,
               const log4cxx::spi::LocationInfo &location);
    void Error(const std::string &logger, const std::string &text, const CLocationInfo &location);
    void Fatal(const std::string &logger, const std::string &text,
               const log4cxx::spi::LocationInfo &location);
    void Fatal(const std::string &logger, const std::string &text, const CLocationInfo &location);

private:
    std::string m_initError;
};

} // namespace details

using details::CLog;

} // namespace Zezoz

ZEZOZ_SHARED_SINGLETON(Zezoz::details::CLog)
