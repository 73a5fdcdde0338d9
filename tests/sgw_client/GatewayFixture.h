#pragma once
// A started library, its log in a file, and a fake gateway on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EventBound.h"
#include "FakeGateway.h"
#include "SgwTestSupport.h"
#include "sgw_client.h"

namespace sgwtest {

inline size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

template <size_t N>
void SetText(char (&field)[N], const std::string &text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

inline SgwResQuery ResQuery(const std::string &code, int kind)
{
    SgwResQuery q;
    std::memset(&q, 0, sizeof(q));
    SetText(q.szIndexCode, code);
    q.iResType = kind;
    return q;
}

class GatewayFixture : public LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        m_gw.reset(new fakes::FakeGateway);
        ASSERT_TRUE(m_gw->Ok());
        // Idle pass every 80 ms, heartbeats every 150 ms; their limits and
        // the waits for a socket or a reply as shipped, which no exchange
        // reaches however loaded the machine. The tests of a limit or of a
        // wait that runs out shorten it.
        sgw::SetTimeScaleForTest(10, 1000, 1000);
        StartWithLogFile();
    }

    SgwLoginInfo LoginInfo(const std::string &user = "admin", const std::string &password = "12345")
    {
        SgwLoginInfo info;
        std::memset(&info, 0, sizeof(info));
        SetText(info.szTgwIp, "127.0.0.1");
        SetText(info.szUserName, user);
        SetText(info.szPassword, password);
        info.iTgwPort = m_gw->Port();
        info.iLoginType = 1;
        return info;
    }

    // Logs in and forgets the login's traffic.
    int Login()
    {
        SgwLoginInfo info = LoginInfo();
        int handle = SGW_Login(&info, nullptr);
        EXPECT_GE(handle, 0) << LogText();
        m_gw->ClearRecords();
        return handle;
    }

    // The only request sent since the records were cleared.
    fakes::GatewayFrame OnlyFrame()
    {
        std::vector<fakes::GatewayFrame> frames = m_gw->Frames();
        EXPECT_EQ(1u, frames.size());
        return frames.empty() ? fakes::GatewayFrame() : frames[0];
    }

    fakes::FakeGateway &Gw() { return *m_gw; }

    std::unique_ptr<fakes::FakeGateway> m_gw;
};

} // namespace sgwtest
