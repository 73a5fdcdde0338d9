// The logic start-up object and the identity record.
#include <sys/stat.h>

#include <cstring>

#include "AppFixture.h"
#include "IdentifyRecord.h"
#include "InitLogicalObject.h"
#include "LogicalSettings.h"
#include "TestPluginHub.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/CustomConfigMgr.h"
#include "zezoz/Singleton.h"

using namespace Talvix;
using Talvix::test::AppTest;

namespace {

// Position of the first call that starts with prefix, so callers can leave out the arguments; -1
// when no call matches.
long IndexOf(const std::vector<std::string> &calls, const std::string &prefix)
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<long>(i);
    return -1;
}

// Checks the alphabet only, not the length or where the padding stands. An empty text passes, so
// the length has to be checked apart. The cast keeps isalnum defined for bytes above 127.
bool IsBase64Text(const char *text)
{
    for (const char *p = text; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '+' && *p != '/' && *p != '=')
            return false;
    return true;
}

talvix::CLogicalSettings *Settings() { return Zezoz::CSingleton<talvix::CLogicalSettings>::Instance(); }

} // namespace

TEST_F(AppTest, TheFirstRunWritesAPrivateIdentityRecordBeforeTheLogicLayerStarts)
{
    CInitLogicalObject logic(&MakeApp());
    ASSERT_TRUE(logic.InitLogical());
    const std::vector<std::string> calls = CallRecorder::Texts();
    const long written = IndexOf(calls, "Zezoz IdentifyUtil::WriteIdenteifyInfo");
    ASSERT_NE(-1, written);
    // Also fails when DLK_Init was not called at all: its index would be -1, while written is at
    // least 0 here.
    EXPECT_LT(written, IndexOf(calls, "DevlinkSDK DLK_Init"));
    EXPECT_TRUE(Zezoz::CSingleton<CIdentifyLibGuard>::Instance()->IsInited());

    struct stat st {};
    ASSERT_EQ(0, ::stat((m_dir + Zezoz::IdentifyUtil::kFileName).c_str(), &st));
    // Pins the size on disk, so a change of the stored layout that alters it fails here.
    EXPECT_EQ(112, st.st_size);
    // Read and write for the owner alone; the mask drops the file-type bits of st_mode.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    tagRegCfgInfo record {};
    ASSERT_TRUE(ReadIdentifyRecord(record));
    EXPECT_STREQ("AES", record.szCipher);
    EXPECT_STREQ("ECB", record.szMode);
    EXPECT_STREQ("sha256", record.szDigest);
    EXPECT_EQ(128, record.nKeyBits);
    EXPECT_EQ(16u, std::strlen(record.szKey));
    EXPECT_EQ(16u, std::strlen(record.szIV));
    EXPECT_TRUE(IsBase64Text(record.szKey)) << record.szKey;
    // Equal texts would mean that one value had been used for both fields.
    EXPECT_STRNE(record.szKey, record.szIV);
    EXPECT_TRUE(IsIdentifyRecordValid("1.0", record));
    for (const auto &e : m_capture->Events())
        EXPECT_EQ(std::string::npos, e.message.find(record.szKey)) << "the key is never logged";

    // A second call touches nothing.
    CallRecorder::Clear();
    EXPECT_TRUE(logic.InitLogical());
    EXPECT_TRUE(CallRecorder::Calls().empty());
    EXPECT_TRUE(logic.UnititLogical());
    EXPECT_FALSE(Zezoz::CSingleton<CIdentifyLibGuard>::Instance()->IsInited());
    EXPECT_EQ(nullptr, CInitLogicalObject::GetSystemManagerDelegate());

    // A later run keeps the record.
    CallRecorder::Clear();
    // The same object starts again after its stop and stands for a later run: the record written
    // above is still in the program folder.
    ASSERT_TRUE(logic.InitLogical());
    EXPECT_EQ(-1, IndexOf(CallRecorder::Texts(), "Zezoz IdentifyUtil::WriteIdenteifyInfo"));
    tagRegCfgInfo again {};
    ASSERT_TRUE(ReadIdentifyRecord(again));
    // Compares the whole record, so the key and the vector must be the same ones, not merely valid
    // ones.
    EXPECT_EQ(0, std::memcmp(&record, &again, sizeof record));
}

TEST_F(AppTest, TheLogicLayerGetsTheCustomisedLimitsOrKeepsItsDefaults)
{
    // What holds before the start-up is what a start without custom values must leave in place.
    const unsigned int groups = Settings()->GetMaxGroupCount();
    const unsigned int cameras = Settings()->GetMaxCameraCount();
    const std::string name = Settings()->GetClientName();
    {
        // The block ends this object's life before the second one is made.
        CInitLogicalObject logic(&MakeApp());
        ASSERT_TRUE(logic.InitLogical());
        EXPECT_EQ(groups, Settings()->GetMaxGroupCount());
        EXPECT_EQ(cameras, Settings()->GetMaxCameraCount());
        EXPECT_EQ(name, Settings()->GetClientName());
    }
    auto *custom = Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance();
    // The checks below show where each number leads: 8 sets the group limit, 10 the camera limit,
    // 9 the cameras of a group and 4 the client name.
    custom->SetCustomValue(8, 12);
    custom->SetCustomValue(10, 40);
    custom->SetCustomValue(9, 16);
    // The last letter is two bytes in UTF-8. The same two bytes are expected back, so a conversion
    // through another encoding would show.
    custom->SetCustomValue(4, QString::fromUtf8("Front desk \xc3\xa9"));
    CInitLogicalObject logic(m_app.get());
    ASSERT_TRUE(logic.InitLogical());
    EXPECT_EQ(12u, Settings()->GetMaxGroupCount());
    EXPECT_EQ(40u, Settings()->GetMaxCameraCount());
    EXPECT_EQ(16u, Settings()->GetMaxGroupCameraCount());
    EXPECT_EQ("Front desk \xc3\xa9", Settings()->GetClientName());
}

TEST_F(AppTest, StoppingPluginsThatNeverStartedDoesNothing)
{
    InstallManagerPlugins(1);
    CInitLogicalObject logic(&MakeApp());
    logic.UnintPlugin();
    EXPECT_TRUE(talvix::plugintest::Calls().empty());
    EXPECT_FALSE(logic.IsPluginStarted());
    ASSERT_TRUE(logic.InitLogical());
    logic.InitPlugin();
    EXPECT_TRUE(logic.IsPluginStarted());
    logic.UnintPlugin();
    EXPECT_FALSE(logic.IsPluginStarted());
    // The stop is the last call but one, at index n - 2 of n calls. With fewer than two calls the
    // index wraps round to a huge value and at() throws, which fails the test too.
    EXPECT_EQ("M0:Stop", talvix::plugintest::Calls().at(talvix::plugintest::Calls().size() - 2));
}

// Starts from one valid record and changes a single field at a time, so a refusal can only come
// from that field.
TEST(IdentifyRecordTest, TheCheckTakesOnlyTheListedValues)
{
    tagRegCfgInfo good = DefaultIdentifyRecord();
    std::strcpy(good.szKey, "ABCDEFGHIJKLMNOP");
    std::strcpy(good.szIV, "abcdefghijklmnop");
    EXPECT_TRUE(IsIdentifyRecordValid("1.0", good));
    // Lambdas without captures convert to the plain function pointer. Both texts have 16
    // characters: a zero at index 15 leaves 15 of them, and an 'x' at index 16 overwrites the
    // terminator.
    const struct {
        const char *name;
        void (*spoil)(tagRegCfgInfo &);
    } spoiled[] = {
        {"cipher", [](tagRegCfgInfo &r) { std::strcpy(r.szCipher, "DES"); }},
        {"mode", [](tagRegCfgInfo &r) { std::strcpy(r.szMode, "GCM"); }},
        {"digest", [](tagRegCfgInfo &r) { std::strcpy(r.szDigest, "md5"); }},
        {"short key", [](tagRegCfgInfo &r) { r.szKey[15] = '\0'; }},
        {"unterminated vector", [](tagRegCfgInfo &r) { r.szIV[16] = 'x'; }},
        {"key length", [](tagRegCfgInfo &r) { r.nKeyBits = 192; }},
        {"reserved 100", [](tagRegCfgInfo &r) { r.nZero1 = 1; }},
        {"reserved 108", [](tagRegCfgInfo &r) { r.nZero2 = 1; }},
        {"selector", [](tagRegCfgInfo &r) { r.nSelector = 3; }},
    };
    for (const auto &s : spoiled) {
        // A fresh copy for each case, so that the changes do not add up.
        tagRegCfgInfo r = good;
        s.spoil(r);
        EXPECT_FALSE(IsIdentifyRecordValid("1.0", r)) << s.name;
    }
    // Other accepted values, all at once. The key text keeps its 16 characters while nKeyBits says
    // 256, so the check does not tie the one to the other.
    tagRegCfgInfo other = good;
    std::strcpy(other.szCipher, "RSA");
    std::strcpy(other.szMode, "OFB");
    std::strcpy(other.szDigest, "sha512");
    other.nKeyBits = 256;
    other.nSelector = 2;
    EXPECT_TRUE(IsIdentifyRecordValid("1.0", other));
    // The same record passed under "1.0" above, so the version alone decides here.
    EXPECT_FALSE(IsIdentifyRecordValid("1.1", good));
}

TEST(IdentifyRecordTest, AllDigits)
{
    // An empty text has no character that is not a digit; a caller that needs a number must rule
    // it out itself.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123456789"));
    EXPECT_FALSE(IsAllDigits("12a"));
    // A sign or a leading blank fails, though strtol would accept both.
    EXPECT_FALSE(IsAllDigits("-1"));
    EXPECT_FALSE(IsAllDigits(" 1"));
}
