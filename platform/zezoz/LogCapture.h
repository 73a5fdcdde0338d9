#pragma once
// Test aid: an appender that records every event reaching the root logger.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <log4cxx/appenderskeleton.h>

namespace Zezoz {

struct CCapturedLogEvent
{
    std::string logger;
    std::string level; // "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"
    std::string message;
    std::string file;
    std::string function; // the signature text the caller gave
    int line = -1;
};

class CCaptureAppender : public log4cxx::AppenderSkeleton
{
public:
    // A new appender added to the root logger (whose level is left as it is).
    static std::shared_ptr<CCaptureAppender> Attach();
    // Removes the appender from the root logger.
    void Detach();

    std::vector<CCapturedLogEvent> Events() const;
    void Clear();

    void close() override {}
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &pool) override;

private:
    mutable std::mutex m_mutex;
    std::vector<CCapturedLogEvent> m_events;
};

} // namespace Zezoz
