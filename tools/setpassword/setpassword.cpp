// talvix_setpassword <program folder>: stores the client password read from
// standard input (one line) in the folder's database "System", the way the
// login window stores a first password, and turns automatic login on in the
// settings, so that the program starts past the login gate without asking.
// A password already set is left alone. The password is never printed.
//
// Exit status: 0 stored; 1 the database or the settings could not be read or
// written; 2 wrong usage or a password the login window would refuse; 3 a
// client password is already set.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <QString>

#include <log4cxx/consoleappender.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/patternlayout.h>

#include "ClientPasswordStore.h"
#include "SystemManager.h"
#include "widgetry/RegExpValidator.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Singleton.h"

namespace {

enum ExitStatus {
    kStored = 0,
    kFailed = 1,
    kUsage = 2,
    kAlreadySet = 3,
};

// A longer line is refused without being kept whole.
const size_t kMaxLineBytes = 1024;

void Say(const std::string &text)
{
    std::fprintf(stderr, "talvix_setpassword: %s\n", text.c_str());
}

// Warnings and errors of the libraries go to stderr; they never hold the
// password.
void LogToStderr()
{
    log4cxx::LogManager::resetConfiguration();
    auto layout =
        std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("talvix_setpassword: %p %m%n"));
    auto appender = std::make_shared<log4cxx::ConsoleAppender>(
        layout, log4cxx::ConsoleAppender::getSystemErr());
    log4cxx::Logger::getRootLogger()->addAppender(appender);
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getWarn());
}

// Turns the terminal's echo off while the password is typed.
class EchoOff
{
public:
    EchoOff()
    {
        if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            m_active = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
            std::fprintf(stderr, "Client password: ");
        }
    }
    ~EchoOff()
    {
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
            std::fprintf(stderr, "\n");
        }
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// The first line of standard input without its line end; false when there
// is none or it is too long.
bool ReadLine(std::string &line)
{
    EchoOff echoOff;
    line.clear();
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
        if (line.size() == kMaxLineBytes)
            return false;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool IsFolder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: %s <program folder>  (the password is read from standard input)\n",
                     argv[0]);
        return kUsage;
    }
    std::string folder = argv[1];
    if (!IsFolder(folder)) {
        Say(folder + " is not a folder");
        return kUsage;
    }
    if (folder.back() != '/')
        folder += '/';
    LogToStderr();

    std::string line;
    if (!ReadLine(line)) {
        Say("the password line on standard input is too long");
        return kUsage;
    }
    if (line.empty()) {
        Say("no password on standard input");
        return kUsage;
    }
    const QString password = QString::fromUtf8(line.data(), static_cast<int>(line.size()));
    if (password.toUtf8() != QByteArray(line.data(), static_cast<int>(line.size()))) {
        Say("the password is not UTF-8 text");
        return kUsage;
    }
    // What the login window's password fields take, and its grade.
    if (!Widgetry::CRegExpValidator::IsAcceptable(Widgetry::CRegExpValidator::kPassword, password) ||
        Talvix::CClientPasswordStore::GetPasswordLevel(password) == 0) {
        Say("password refused: it must have 8 to 16 characters, no control characters, and at "
            "least two of these kinds: digits, lower-case letters, upper-case letters, other "
            "characters");
        return kUsage;
    }

    Zezoz::FileUtil::InitCurExeDirUtf8(folder);
    const std::string database = folder + "System";
    {
        Talvix::CClientPasswordStore store;
        if (!store.Open()) {
            Say("cannot open the database " + database);
            return kFailed;
        }
        const Talvix::CClientPasswordValue<int> count = store.GetRowCount();
        if (!count.IsRead()) {
            Say("cannot read the client password table of " + database);
            return kFailed;
        }
        if (count.value != 0) {
            Say("a client password is already set in " + database + "; nothing was changed");
            return kAlreadySet;
        }
        if (!store.CreatePassword(password, true)) {
            Say("the password could not be stored in " + database);
            return kFailed;
        }
    }

    // Only the flag: the other settings, the save folders above all, stay
    // for the program to make as its own user's at its first start.
    talvix::CSystemConfig *settings =
        Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
    // Read back what the start-up will read.
    if (!talvix::CSystemConfig::StoreAutoLoginForFirstStart() || !settings->GetAutoLoginFromDB()) {
        Say("the password is stored, but automatic login could not be turned on in " + database);
        return kFailed;
    }
    std::printf("Client password stored and automatic login turned on in %s\n", folder.c_str());
    return kStored;
}
