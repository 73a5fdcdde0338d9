// The cloud account side of the access layer: the login dialog that asks
// for the account's name and password, and the user information.
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateInternal.h"
#include "endpointgate/EndpointGateTest.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVariant>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Error.h"

namespace {

constexpr const char *kComponent = "EndpointGate";
constexpr const char *kGetUserInfo = "dal::CSkyvaneOpenSdkDataComm::GetUserInfo";

struct Answer
{
    bool cancelled = false;
    std::string name;
    std::string password;
};

struct Script
{
    std::mutex mutex;
    std::deque<Answer> answers;
};

Script &TheScript()
{
    static Script *script = new Script;
    return *script;
}

void Wipe(std::string &text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

// The operator's answer: a scripted one, else the dialog's.
Answer AskCredentials()
{
    {
        Script &s = TheScript();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.answers.empty()) {
            Answer answer = std::move(s.answers.front());
            s.answers.pop_front();
            return answer;
        }
    }
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Cloud Account Login"));
    // The window the login is asked over: the active one, else a large one
    // shown (no window is active before the window system says so).
    QWidget *over = QApplication::activeWindow();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (over == nullptr && window->isVisible() && window->width() * window->height() > 100000)
            over = window;
    if (Widgetry::IsOverLightPanel(over))
        dialog.setProperty("look", QStringLiteral("light"));
    auto *layout = new QFormLayout(&dialog);
    auto *name = new QLineEdit(&dialog);
    auto *password = new QLineEdit(&dialog);
    name->setMaxLength(63);
    password->setMaxLength(63);
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Account:"), name);
    layout->addRow(QStringLiteral("Password:"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    Answer answer;
    if (dialog.exec() != QDialog::Accepted) {
        answer.cancelled = true;
    } else {
        answer.name = name->text().trimmed().toStdString();
        answer.password = password->text().toStdString();
    }
    password->clear();
    return answer;
}

} // namespace

namespace EndpointGateInternal {

void ResetCloudLogins()
{
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().answers.clear();
}

} // namespace EndpointGateInternal

namespace dal {

bool CSkyvaneOpenSdkDataComm::Mid_Login(std::string &token)
{
    CallRecorder::Record(kComponent, "dal::CSkyvaneOpenSdkDataComm::Mid_Login");
    token.clear();
    Answer answer = AskCredentials();
    if (answer.cancelled)
        return false;
    // An area id that is not a number matches no area.
    const std::string areaText = SkyvaneShared::LoginParam(SKYVANE_PARAM_AREA);
    uint32_t area = 0;
    bool areaOk = true;
    if (!areaText.empty()) {
        try {
            size_t used = 0;
            const unsigned long value = std::stoul(areaText, &used);
            areaOk = used == areaText.size() && value != 0 && value <= 0xFFFFFFFEul;
            area = static_cast<uint32_t>(value);
        } catch (...) {
            areaOk = false;
        }
    }
    DeviceSim::CDeviceNetwork &network = DeviceSim::CDeviceNetwork::Instance();
    if (areaOk && network.CheckCloudAccount(answer.name, answer.password, area))
        token = network.IssueCloudToken(answer.name);
    Wipe(answer.password);
    return !token.empty();
}

bool CSkyvaneOpenSdkDataComm::GetUserInfo(tagSkyvaneUserInfo &info)
{
    CallRecorder::Record(kComponent, kGetUserInfo);
    info = tagSkyvaneUserInfo();
    int module = 0, code = 0;
    if (EndpointGateInternal::TakeInjected(kGetUserInfo, &module, &code)) {
        Zezoz::Error::SetLastError(module, code);
        return false;
    }
    std::string account;
    if (!DeviceSim::CDeviceNetwork::Instance().CloudAccountOfToken(SkyvaneShared::AccessToken(), &account)) {
        Zezoz::Error::SetLastError(kModuleSkyvane, SKYVANE_ERR_NOT_LOGGED_IN);
        return false;
    }
    info.strUserId = account;
    info.strUserName = account;
    return true;
}

} // namespace dal

namespace EndpointGateTest {

void ScriptCloudLogin(const std::string &name, const std::string &password)
{
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().answers.push_back(Answer{false, name, password});
}

void ScriptCloudLoginCancel()
{
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    TheScript().answers.push_back(Answer{true, std::string(), std::string()});
}

int PendingCloudLogins()
{
    std::lock_guard<std::mutex> lock(TheScript().mutex);
    return static_cast<int>(TheScript().answers.size());
}

} // namespace EndpointGateTest
