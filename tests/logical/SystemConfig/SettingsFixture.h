#pragma once
// A program folder of its own with a "System" database made from the shipped
// schema, a home folder of its own, the notify loop running and the log
// captured. Singletons touched by the settings are destroyed after each test.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BaseDBConn.h"
#include "DbSchema.h"
#include "SystemManager.h"
#include "zezoz/FileUtil.h"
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
        char tmpl[] = "/tmp/settingsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_dir = m_root + "/bin/";
        m_home = m_root + "/home/alice";
        std::filesystem::create_directories(m_dir);
        std::filesystem::create_directories(m_home);
        const char *home = getenv("HOME");
        m_hadHome = home != nullptr;
        if (home)
            m_oldHome = home;
        setenv("HOME", m_home.c_str(), 1);
        MakeSystemDatabase();
        Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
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
        Zezoz::FileUtil::SetCurExeDirForTest(std::string());
        if (m_hadHome)
            setenv("HOME", m_oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::filesystem::remove_all(m_root);
    }

    void MakeSystemDatabase()
    {
        std::string error;
        ASSERT_TRUE(dbschema::CreateDatabaseFromSchema(
            std::string(TALVIX_SCHEMA_DIR) + "/System.sql", m_dir + "System", &error))
            << error;
    }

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

    std::string m_root, m_dir, m_home, m_oldHome;
    bool m_hadHome = false;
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
