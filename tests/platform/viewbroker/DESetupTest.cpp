/*
 * Checks the encryption set-up file from its creation to its refusal, then the process-wide holder
 * of such values. The file tests share a fixture that gives each one a temporary folder of its
 * own; most let RegenerateConfig write a file there, read it with LoadConfig and ask the getters
 * for the result. The file's bytes, permission bits and neighbours in the folder are checked too,
 * so a partly written file or a leftover shows. Output is captured where the secret could slip
 * into a diagnostic. The last test needs no fixture, but its class keeps static state that
 * outlives the test.
 */
#include <gtest/gtest.h>

#include "schemashift/DataEncryptionMgr.h"
#include "viewbroker/DESetupFormat.h"
#include "viewbroker/DataEncryptionConfigMgr.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using ViewBroker::AESParams;
using ViewBroker::CDataEncryptionConfigMgr;
using ViewBroker::DESetupValues;

namespace {

// Binary mode keeps the bytes as they are, so files can be compared exactly. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the text is written out before the
// next call opens the file.
void WriteAll(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

// The mask drops the file type and keeps the permission bits. A failed stat gives 0, which no test
// expects.
unsigned Mode(const fs::path &p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool IsHex(const std::string &s, size_t len)
{
    return s.size() == len && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

class DESetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "desetup-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so it needs the string's own
        // writable storage; tmpl then holds the real name.
        ASSERT_NE(nullptr, mkdtemp(&tmpl[0]));
        m_dir = tmpl;
        m_path = m_dir / "DESetup.xml";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Names of the folder's entries, to see that no temporary file is left.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
    // Only a name after SetUp: no file is there until a test writes one, which
    // SaveAndLoadRoundTrip relies on.
    fs::path m_path;
};

TEST_F(DESetupTest, ShippedDefaultBecomesAPrivateSetupWithFreshValues)
{
    // The start-up copies the shipped default, then writes fresh values in.
    const std::string benchmark = ReadAll(TALVIX_DESETUP_BENCHMARK);
    DESetupValues tmpl;
    // The parser takes the template with its values left empty; it is LoadConfig that insists on
    // them.
    ASSERT_TRUE(ViewBroker::ParseDESetup(benchmark.data(), benchmark.size(), tmpl));
    EXPECT_FALSE(tmpl.aes.IsSet());
    EXPECT_TRUE(tmpl.strDBSecret.empty()); // the shipped file holds no secret

    // The file starts out readable by others, so the 0600 found later must come from
    // RegenerateConfig and not from what was there.
    WriteAll(m_path, benchmark);
    ::chmod(m_path.c_str(), 0644);
    CDataEncryptionConfigMgr mgr;
    EXPECT_FALSE(mgr.LoadConfig(m_path.string())); // a template is not a set-up

    ASSERT_TRUE(mgr.RegenerateConfig(m_path.string()));
    EXPECT_EQ(0600u, Mode(m_path));
    EXPECT_EQ(std::vector<std::string>{"DESetup.xml"}, Entries());
    ASSERT_TRUE(mgr.LoadConfig(m_path.string()));
    const AESParams first = mgr.GetAESParams();
    const std::string firstSecret = mgr.GetDBSecret();
    // Two digits make a byte: 32 bytes of key, 16 of IV (the AES block size) and 32 of secret.
    EXPECT_TRUE(IsHex(first.strKey, 64));
    EXPECT_TRUE(IsHex(first.strIV, 32));
    EXPECT_TRUE(IsHex(firstSecret, 64));

    // Every set-up gets its own values.
    ASSERT_TRUE(mgr.RegenerateConfig(m_path.string()));
    ASSERT_TRUE(mgr.LoadConfig(m_path.string()));
    EXPECT_NE(first, mgr.GetAESParams());
    EXPECT_NE(firstSecret, mgr.GetDBSecret());
}

TEST_F(DESetupTest, SaveAndLoadRoundTrip)
{
    CDataEncryptionConfigMgr mgr;
    EXPECT_FALSE(mgr.SaveConfig(m_path.string())); // nothing loaded: nothing written
    EXPECT_FALSE(fs::exists(m_path));

    ASSERT_TRUE(mgr.RegenerateConfig(m_path.string()));
    ASSERT_TRUE(mgr.LoadConfig(m_path.string()));
    const fs::path copy = m_dir / "maintain.xml";
    ASSERT_TRUE(mgr.SaveConfig(copy.string()));
    EXPECT_EQ(0600u, Mode(copy));
    // Equal values must give equal bytes, so the writer may add nothing that varies from one save
    // to the next, such as a time.
    EXPECT_EQ(ReadAll(m_path), ReadAll(copy));

    // A second manager has no values of its own, so what it returns must come from the copy.
    CDataEncryptionConfigMgr other;
    ASSERT_TRUE(other.LoadConfig(copy.string()));
    EXPECT_EQ(mgr.GetAESParams(), other.GetAESParams());
    EXPECT_EQ(mgr.GetDBSecret(), other.GetDBSecret());

    // The writer's text reads back to the same values, upper-case hex too.
    DESetupValues v;
    v.aes.strKey = std::string(64, 'A');
    v.aes.strIV = std::string(32, '0');
    // 256 digits still pass; the refused cases of the next test include 258.
    v.strDBSecret = std::string(256, 'f');
    const std::string text = ViewBroker::FormatDESetup(v);
    DESetupValues back;
    ASSERT_TRUE(ViewBroker::ParseDESetup(text.data(), text.size(), back));
    EXPECT_EQ(v.aes, back.aes);
    EXPECT_EQ(v.strDBSecret, back.strDBSecret);
    // A value that is not hex is not escaped: the writer gives up and returns an empty string.
    v.strDBSecret = "<x/>";
    EXPECT_EQ("", ViewBroker::FormatDESetup(v));
}

TEST_F(DESetupTest, BadFilesAreRefusedClearTheValuesAndStayUnchanged)
{
    const std::string key(64, 'a'), iv(32, 'b'), secret(64, 'c');
    auto doc = [&](const std::string &body, const std::string &root = "<DESetup Version=\"1\">") {
        return "<?xml version=\"1.0\"?>\n" + root + body + "</DESetup>";
    };
    const std::string good = "<AESKey>" + key + "</AESKey><AESIV>" + iv + "</AESIV><DBSecret>" + secret + "</DBSecret>";

    // Each case is meant to break one rule. The truncated text ends inside the first closing tag:
    // 22 bytes of declaration, 21 of root, 8 of opening tag and 64 of key make 115, so 120 leaves
    // "</AES". The oversized one is well-formed XML, its padding being a comment, so the size
    // limit has to refuse it. The long secret has 258 digits, an even number, so its length is at
    // fault and not a half byte as with 33. The entity would expand to a valid secret.
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"not xml", "DBSecret=" + secret},
        {"truncated", doc(good).substr(0, 120)},
        {"oversized", doc(good + "<!--" + std::string(ViewBroker::kMaxDESetupBytes, ' ') + "-->")},
        {"wrong root", "<Setup Version=\"1\">" + good + "</Setup>"},
        {"no version", doc(good, "<DESetup>")},
        {"other version", doc(good, "<DESetup Version=\"2\">")},
        {"extra attribute", doc(good, "<DESetup Version=\"1\" Mode=\"x\">")},
        {"missing secret", doc("<AESKey>" + key + "</AESKey><AESIV>" + iv + "</AESIV>")},
        {"twice the key", doc(good + "<AESKey>" + key + "</AESKey>")},
        {"unknown element", doc(good + "<Other/>")},
        {"nested element", doc("<AESKey><b>" + key + "</b></AESKey><AESIV>" + iv + "</AESIV><DBSecret>" + secret +
                               "</DBSecret>")},
        {"short key", doc("<AESKey>abcd</AESKey><AESIV>" + iv + "</AESIV><DBSecret>" + secret + "</DBSecret>")},
        {"not hex", doc("<AESKey>" + std::string(64, 'g') + "</AESKey><AESIV>" + iv + "</AESIV><DBSecret>" + secret +
                        "</DBSecret>")},
        {"secret too long", doc("<AESKey>" + key + "</AESKey><AESIV>" + iv + "</AESIV><DBSecret>" +
                                std::string(258, 'c') + "</DBSecret>")},
        {"odd secret", doc("<AESKey>" + key + "</AESKey><AESIV>" + iv + "</AESIV><DBSecret>" +
                           std::string(33, 'c') + "</DBSecret>")},
        {"empty secret", doc("<AESKey>" + key + "</AESKey><AESIV>" + iv + "</AESIV><DBSecret></DBSecret>")},
        {"entity from a DTD", "<?xml version=\"1.0\"?><!DOCTYPE DESetup [<!ENTITY s \"" + secret +
                                  "\">]><DESetup Version=\"1\"><AESKey>" + key + "</AESKey><AESIV>" + iv +
                                  "</AESIV><DBSecret>&s;</DBSecret></DESetup>"},
    };

    const fs::path goodPath = m_dir / "good.xml";
    WriteAll(goodPath, doc(good));
    for (const Case &c : cases) {
        CDataEncryptionConfigMgr mgr;
        // Loading a good file first gives the manager values to lose; on a fresh one the checks
        // for empty values would prove nothing.
        ASSERT_TRUE(mgr.LoadConfig(goodPath.string())) << c.what;
        WriteAll(m_path, c.text);
        EXPECT_FALSE(mgr.LoadConfig(m_path.string())) << c.what;
        EXPECT_FALSE(mgr.GetAESParams().IsSet()) << c.what;
        EXPECT_EQ("", mgr.GetDBSecret()) << c.what;
        EXPECT_EQ(c.text, ReadAll(m_path)) << c.what;
    }

    CDataEncryptionConfigMgr mgr;
    EXPECT_FALSE(mgr.LoadConfig((m_dir / "missing.xml").string()));
    EXPECT_FALSE(mgr.LoadConfig(m_dir.string())); // a folder
    // A refusal does not stick: the manager that has just failed twice loads a good file.
    ASSERT_TRUE(mgr.LoadConfig(goodPath.string())); // the good form itself passes
    EXPECT_EQ(secret, mgr.GetDBSecret());
}

TEST_F(DESetupTest, FailedWriteKeepsTheOldFile)
{
    CDataEncryptionConfigMgr mgr;
    ASSERT_TRUE(mgr.RegenerateConfig(m_path.string()));
    const std::string before = ReadAll(m_path);

    // Files may not grow past 64 bytes: the new text cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process, so the manager gets to handle it. The key alone has 64 digits, so no complete
    // set-up fits.
    struct rlimit old {};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // Only the soft limit goes down. The hard limit stays, so the old value can be put back
    // without privileges.
    struct rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const bool wrote = mgr.RegenerateConfig(m_path.string());
    // The limit applies to the whole process, so it is lifted before the expectations, whose own
    // output may go to a file.
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &old));

    EXPECT_FALSE(wrote);
    EXPECT_EQ(before, ReadAll(m_path));
    EXPECT_EQ(std::vector<std::string>{"DESetup.xml"}, Entries()); // no temporary left

    EXPECT_FALSE(mgr.RegenerateConfig((m_dir / "no-such-folder" / "DESetup.xml").string()));
}

TEST_F(DESetupTest, SecretAppearsInNoOutput)
{
    CDataEncryptionConfigMgr mgr;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool made = mgr.RegenerateConfig(m_path.string());
    const bool loaded = mgr.LoadConfig(m_path.string());
    const std::string secret = mgr.GetDBSecret();
    const std::string key = mgr.GetAESParams().strKey;
    // A damaged copy: a parser that reports errors would print this line.
    std::string damaged = ReadAll(m_path);
    // The misspelt closing tag makes the XML ill-formed right behind the secret, on the text a
    // parser would quote.
    damaged.replace(damaged.find("</DBSecret>"), 11, "</DBSecrt>");
    const fs::path bad = m_dir / "bad.xml";
    WriteAll(bad, damaged);
    const bool badLoaded = mgr.LoadConfig(bad.string());
    // The refused load has cleared the values, and SaveConfig writes nothing without them.
    ASSERT_TRUE(mgr.LoadConfig(m_path.string()));
    const bool saved = mgr.SaveConfig((m_dir / "copy.xml").string());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(made && loaded && saved);
    EXPECT_FALSE(badLoaded);
    // Searching for an empty string succeeds at position 0, so an empty secret would look like a
    // leak below.
    ASSERT_FALSE(secret.empty());
    // The first 16 digits are enough to search for, so a secret printed only in part is found too.
    EXPECT_EQ(std::string::npos, out.find(secret.substr(0, 16)));
    EXPECT_EQ(std::string::npos, err.find(secret.substr(0, 16)));
    EXPECT_EQ(std::string::npos, err.find(key.substr(0, 16)));
    EXPECT_EQ("", err);
}

TEST_F(DESetupTest, DamagedEncodingPrintsNothing)
{
    // libxml2's encoding layer reports a byte it cannot convert, with the
    // bytes around it, even when the parse asks for no diagnostics.
    CDataEncryptionConfigMgr mgr;
    ASSERT_TRUE(mgr.RegenerateConfig(m_path.string()));
    std::string text = ReadAll(m_path);
    text.replace(text.find("UTF-8"), 5, "Shift_JIS");
    // Skips the 10 characters of the tag and 8 digits, so the bytes around the damage belong to
    // the secret.
    const size_t secret = text.find("<DBSecret>") + 10 + 8;
    // In Shift_JIS 0x81 opens a two-byte character and 0x20 cannot be its second byte, so the
    // conversion fails here.
    text.replace(secret, 2, "\x81\x20");
    WriteAll(m_path, text);

    testing::internal::CaptureStderr();
    const bool loaded = mgr.LoadConfig(m_path.string());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_EQ("", err);
}

TEST(DataEncryptionMgr, KeepsWhatInitIsGivenUntilUnInit)
{
    using SchemaShift::CDataEncryptionMgr;
    // Each set has digits of its own, so a getter that returns the wrong set fails.
    const AESParams cur{std::string(64, '1'), std::string(32, '2')};
    const AESParams maint{std::string(64, '3'), std::string(32, '4')};
    const AESParams prev{std::string(64, '5'), std::string(32, '6')};

    EXPECT_TRUE(CDataEncryptionMgr::Init(true, cur, "dbkey", true, maint, "oldkey", prev, false));
    EXPECT_TRUE(CDataEncryptionMgr::IsInited());
    const CDataEncryptionMgr::InitArgs a = CDataEncryptionMgr::GetInitArgs();
    EXPECT_TRUE(a.bConfigExisted);
    EXPECT_TRUE(a.bMaintainPresent);
    EXPECT_FALSE(a.bMaintainSetupPresent);
    EXPECT_EQ(cur, CDataEncryptionMgr::GetAESParams());
    EXPECT_EQ(maint, CDataEncryptionMgr::GetMaintainAESParams());
    EXPECT_EQ(prev, CDataEncryptionMgr::GetPreviousAESParams());
    EXPECT_EQ("dbkey", CDataEncryptionMgr::GetDBKey());
    EXPECT_EQ("oldkey", CDataEncryptionMgr::GetMaintainDBKey());

    CDataEncryptionMgr::SetDefaultAESParams(prev);
    CDataEncryptionMgr::UnInit();
    EXPECT_FALSE(CDataEncryptionMgr::IsInited());
    EXPECT_FALSE(CDataEncryptionMgr::GetMaintainAESParams().IsSet());
    EXPECT_EQ("", CDataEncryptionMgr::GetDBKey());
    EXPECT_EQ(prev, CDataEncryptionMgr::GetDefaultAESParams()); // a setting, not set-up state

    // No set-up to hand over, or an injected failure: false, values kept.
    EXPECT_FALSE(CDataEncryptionMgr::Init(false, AESParams(), "", false, AESParams(), "", AESParams(), true));
    // Init returned false, yet its arguments can be read back.
    EXPECT_TRUE(CDataEncryptionMgr::GetInitArgs().bMaintainSetupPresent);
    CDataEncryptionMgr::SetInitFault(true);
    EXPECT_FALSE(CDataEncryptionMgr::Init(true, cur, "dbkey", false, AESParams(), "", prev, false));
    EXPECT_EQ("dbkey", CDataEncryptionMgr::GetDBKey());
    // The fault switch is static; left on, it would make Init fail in whatever test runs next in
    // this process.
    CDataEncryptionMgr::SetInitFault(false);
}

} // namespace
