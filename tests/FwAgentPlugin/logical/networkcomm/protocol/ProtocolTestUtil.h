#pragma once
// Shared pieces of the protocol tests: documents from text, a log capture,
// and a capture of what the process writes to stderr.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <log4cxx/logger.h>

#include "ParseXMLUtil.h"
#include "XmlInput.h"
#include "zezoz/LogCapture.h"

namespace fwagent_test {

// The root element of a document read from text (the document stays alive
// in doc).
inline xmlNodePtr ReadRoot(const std::string &text, fwagent::XmlDocPtr &doc)
{
    fwagent::XmlParseError error;
    doc = fwagent::ParseXmlText(text.data(), text.size(), fwagent::kDefaultMaxXmlTextSize, error);
    return doc ? xmlDocGetRootElement(doc.get()) : nullptr;
}

// Everything the process writes to file descriptor 2 while it lives.
class CStderrCapture
{
public:
    CStderrCapture()
    {
        std::fflush(stderr);
        std::string name = (std::filesystem::temp_directory_path() / "fwagent-stderr-XXXXXX").string();
        m_file = mkstemp(&name[0]);
        unlink(name.c_str());
        m_saved = dup(2);
        dup2(m_file, 2);
    }
    ~CStderrCapture() { Stop(); }
    std::string Stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
            char buffer[4096];
            lseek(m_file, 0, SEEK_SET);
            ssize_t n;
            while ((n = read(m_file, buffer, sizeof buffer)) > 0)
                m_text.append(buffer, static_cast<size_t>(n));
            close(m_file);
        }
        return m_text;
    }

private:
    int m_file = -1;
    int m_saved = -1;
    std::string m_text;
};

// Captures log events, and puts the code set back after each test.
class ProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override { capture = Zezoz::CCaptureAppender::Attach(); }
    void TearDown() override
    {
        capture->Detach();
        fwagent::SetAnsiCodeSet("");
        fwagent::SetMaxXmlTextSize(fwagent::kDefaultMaxXmlTextSize);
    }
    // Messages logged under logger, in order.
    std::vector<std::string> Logged(const std::string &logger) const
    {
        std::vector<std::string> out;
        for (const auto &e : capture->Events())
            if (e.logger == logger)
                out.push_back(e.level + " " + e.message);
        return out;
    }

    std::shared_ptr<Zezoz::CCaptureAppender> capture;
};

} // namespace fwagent_test
