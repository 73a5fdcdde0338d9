/*
 * Records log events in memory: while attached to the root logger, the appender turns each event
 * log4cxx hands it into a plain struct, and readers get copies of that list under the mutex the
 * writer takes.
 */
#include "zezoz/LogCapture.h"

#include <cstdio>

#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include "zezoz/Log.h"

namespace Zezoz {

std::shared_ptr<CCaptureAppender> CCaptureAppender::Attach()
{
    auto appender = std::make_shared<CCaptureAppender>();
    char name[48];
    // The object's address keeps names apart among live appenders, which matters because Detach
    // removes by name.
    std::snprintf(name, sizeof name, "ZezozCapture@%p", static_cast<void *>(appender.get()));
    appender->setName(name);
    log4cxx::Logger::getRootLogger()->addAppender(appender);
    return appender;
}

void CCaptureAppender::Detach()
{
    log4cxx::Logger::getRootLogger()->removeAppender(getName());
}

std::vector<CCapturedLogEvent> CCaptureAppender::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void CCaptureAppender::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

void CCaptureAppender::append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &)
{
    CCapturedLogEvent e;
    e.logger = event->getLoggerName();
    e.level = event->getLevel()->toString();
    e.message = event->getRenderedMessage();
    const log4cxx::spi::LocationInfo &location = event->getLocationInformation();
    e.file = location.getFileName() ? location.getFileName() : "";
    e.line = location.getLineNumber();
    event->getMDC(CLog::kFunctionKey, e.function);
    // The event is read before locking, so a reader waits for the push alone.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(e));
}

} // namespace Zezoz
