#pragma once
// A program folder of its own with a "System" database made from the shipped
// schema, a home folder of its own, the notify loop running and the log
// captured. Singletons touched by the settings are destroyed after each test.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseDBConn.h"
#include "ProgramFolder.h"
#include "SystemManager.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

class SettingsTest : public ::testing::Test
{
public:
    static CSystemDBConn *DB() { return Zezoz::CSingleton<CSystemDBConn>::Instance(); }
    static void Exec(const std::string &sql) { ASSERT_TRUE(DB()->Execute(sql)) << sql; }
    static int ReadInt(const std::string &sql)
    {
        TableStore::CSQRuda3Recordset rs;
        DB()->Execute(sql, rs);
        return rs.GetInt(0);
    }
    static std::string ReadText(const std::string &sql)
    {
        TableStore::CSQRuda3Recordset rs;
        DB()->Execute(sql, rs);
        return rs.GetString(0);
    }

protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
        ASSERT_NO_FATAL_FAILURE(m_folder.SetHome("home/alice"));
        m_root = m_folder.Root();
        m_dir = m_folder.Dir();
        m_home = m_root + "/home/alice";
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
        m_capture = Zezoz::CCaptureAppender::Attach();
    }

    void TearDown() override
    {
        Flush();
        m_capture->Detach();
        Zezoz::CSingleton<CSystemManager>::DestroyInstanceForTest();
        Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
        Zezoz::CSingleton<CSystemDBConn>::DestroyInstanceForTest();
        m_folder.Remove();
    }

    void MakeSystemDatabase() { m_folder.MakeDatabase("System"); }

    // Makes every insert into the table fail until AllowInserts.
    static void RefuseInserts(const std::string &table)
    {
        Exec("CREATE TRIGGER Refuse" + table + " BEFORE INSERT ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    static void AllowInserts(const std::string &table) { Exec("DROP TRIGGER Refuse" + table); }

    static void Flush() { Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush(); }

    size_t FatalCount()
    {
        size_t n = 0;
        for (const auto &e : m_capture->Events())
            n += e.level == "FATAL";
        return n;
    }

    ProgramFolder m_folder;
    std::string m_root, m_dir, m_home;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

// Records the types it is told about; read after Flush.
template <class Observer, class Param> class TypeRecorder : public Observer
{
public:
    std::vector<int> Types()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_types;
    }

protected:
    void Record(const Param &param)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_types.push_back(param.type);
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_types;
};

} // namespace test
} // namespace talvix
