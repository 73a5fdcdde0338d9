// The cloud account side of the access layer: the login dialog that asks
// for the account's name and password, and the user information.
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateInternal.h"
#include "endpointgate/EndpointGateTest.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Error.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace {

constexpr const char *kComponent = "EndpointGate";
constexpr const char *kGetUserInfo = "dal::CSkyvaneOpenSdkDataComm::GetUserInfo";
#define kSource "platform/endpointgate/EndpointGateCloud"
// What the login dialog says of an answer the account does not take.
constexpr const char *kWrongAnswer = "The account or password is wrong.";

struct Answer
{
    bool cancelled = false;
    std::string name;
    std::string password;
};

// Whether a name and password open the account.
using CredentialsCheck = std::function<bool(const std::string &, const std::string &)>;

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

// The login page: an answer the account does not take leaves it open, with
// a line that says so, until one is taken or the operator cancels.
class CCloudLoginDialog : public QDialog
{
public:
    explicit CCloudLoginDialog(CredentialsCheck check) : m_check(std::move(check))
    {
        setWindowTitle(QStringLiteral("Cloud Account Login"));
        // The window the login is asked over: the active one, else the
        // largest one shown (no window is active before the window system
        // says so). Not a widget a graphics view shows: such a one is a
        // top-level widget with no place on the screen.
        QWidget *over = QApplication::activeWindow();
        const auto area = [](const QWidget *window) { return window->width() * window->height(); };
        for (QWidget *window : QApplication::activeWindow() == nullptr ? QApplication::topLevelWidgets()
                                                                       : QWidgetList())
            if (window->isVisible() && window->graphicsProxyWidget() == nullptr &&
                window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip &&
                area(window) > 100000 && (over == nullptr || area(window) > area(over)))
                over = window;
        m_pOver = over;
        const bool light = Widgetry::IsOverLightPanel(over);
        if (light)
            setProperty("look", QStringLiteral("light"));
        auto *layout = new QFormLayout(this);
        m_pName = new QLineEdit(this);
        m_pPassword = new QLineEdit(this);
        m_pName->setMaxLength(63);
        m_pPassword->setMaxLength(63);
        m_pPassword->setEchoMode(QLineEdit::Password);
        layout->addRow(QStringLiteral("Account:"), m_pName);
        layout->addRow(QStringLiteral("Password:"), m_pPassword);
        m_pWrong = new QLabel(QString::fromLatin1(kWrongAnswer), this);
        m_pWrong->setObjectName(QStringLiteral("CloudLoginError"));
        // Its line is kept from the start: the dialog does not jump when it shows.
        QSizePolicy policy = m_pWrong->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_pWrong->setSizePolicy(policy);
        // A red that reads on the panel's colour (4.5:1 and more on either).
        m_pWrong->setStyleSheet(light ? QStringLiteral("color: #b3261e;") : QStringLiteral("color: #ff9a94;"));
        m_pWrong->hide();
        layout->addRow(m_pWrong);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    ~CCloudLoginDialog() override { m_pPassword->clear(); }

    // Taken when the account takes it; else the dialog stays.
    void accept() override
    {
        std::string name = m_pName->text().trimmed().toStdString();
        std::string password = m_pPassword->text().toStdString();
        const bool taken = m_check(name, password);
        Wipe(password);
        if (taken) {
            m_answer.name = std::move(name);
            QDialog::accept();
            return;
        }
        m_pPassword->clear();
        m_pWrong->show();
        m_pPassword->setFocus();
    }

    Answer TakeAnswer() { return std::move(m_answer); }

protected:
    // Centred over the window it is asked over, as a dialog over its parent.
    void showEvent(QShowEvent *pEvent) override
    {
        QDialog::showEvent(pEvent);
        if (!testAttribute(Qt::WA_Moved))
            Widgetry::CenterOverWindow(this, m_pOver);
    }

private:
    CredentialsCheck m_check;
    QPointer<QWidget> m_pOver;
    QLineEdit *m_pName;
    QLineEdit *m_pPassword;
    QLabel *m_pWrong;
    Answer m_answer;
};

// A refused answer is in the log with what the dialog says, and the
// account's name; never its password.
void LogRefusedLogin(const std::string &name)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        kComponent, Zezoz::FormatLogText("The cloud account login of [%s] is refused: %s", name.c_str(), kWrongAnswer),
        ZEZOZ_LOCATION(kSource, "void LogRefusedLogin(const std::string &)"));
}

// The operator's answer that the account takes: a scripted one (checked as
// given, one try), else the dialog's; cancelled when there is none. Every
// answer refused is logged.
Answer AskCredentials(const CredentialsCheck &accountCheck)
{
    const CredentialsCheck check = [&accountCheck](const std::string &name, const std::string &password) {
        if (accountCheck(name, password))
            return true;
        LogRefusedLogin(name);
        return false;
    };
    {
        Script &s = TheScript();
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!s.answers.empty()) {
            Answer answer = std::move(s.answers.front());
            s.answers.pop_front();
            lock.unlock();
            if (!answer.cancelled && !check(answer.name, answer.password)) {
                Wipe(answer.password);
                answer.cancelled = true;
            }
            return answer;
        }
    }
    CCloudLoginDialog dialog(check);
    Answer answer;
    if (dialog.exec() == QDialog::Accepted)
        answer = dialog.TakeAnswer();
    else
        answer.cancelled = true;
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
    Answer answer = AskCredentials([&](const std::string &name, const std::string &password) {
        return areaOk && network.CheckCloudAccount(name, password, area);
    });
    if (!answer.cancelled)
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
