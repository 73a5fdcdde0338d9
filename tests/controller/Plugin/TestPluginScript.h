#pragma once
// What a test plug-in does, read from "<plug-in file>.json" beside the
// plug-in file (the test writes it; each copy of a plug-in has its own):
//   {"name": "A", "init": false, "dbNames": ["Device"], "deviceManager": "key"}
// name: defaults to the file name; init: the result of Init (default true);
// dbNames: the names of its database operation (none: no operation);
// deviceManager (manager plug-ins): absent gives null, "upgrade" the
// plug-in's own upgrade-server manager, any other text the object the test
// stored in the hub under that key.
#include <dlfcn.h>

#include <string>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "PluginInterface.h"
#include "TestPluginHub.h"

namespace talvix {
namespace plugintest {

struct TestPluginScript
{
    std::string name;
    bool init = true;
    std::vector<std::string> dbNames;
    std::string deviceManager;
};

// addressInPlugin: any address inside the calling plug-in's library.
inline TestPluginScript LoadScript(const void *addressInPlugin)
{
    TestPluginScript script;
    Dl_info info = {};
    if (!dladdr(addressInPlugin, &info) || !info.dli_fname)
        return script;
    const QString file = QString::fromUtf8(info.dli_fname);
    script.name = QFileInfo(file).fileName().toStdString();
    QFile json(file + ".json");
    if (!json.open(QIODevice::ReadOnly))
        return script;
    const QJsonObject object = QJsonDocument::fromJson(json.readAll()).object();
    if (object.contains("name"))
        script.name = object.value("name").toString().toStdString();
    script.init = object.value("init").toBool(true);
    for (const QJsonValue &name : object.value("dbNames").toArray())
        script.dbNames.push_back(name.toString().toStdString());
    script.deviceManager = object.value("deviceManager").toString().toStdString();
    return script;
}

// Records "<name>:LibraryUnloaded" when the plug-in's library leaves the
// process (or at exit, for libraries still loaded then).
struct LibraryMarker
{
    std::string name;
    ~LibraryMarker()
    {
        if (!name.empty())
            Record(name + ":LibraryUnloaded");
    }
};

// The database operation of a test plug-in: names the databases of the
// script and records the calls it receives under the plug-in's name.
class TestDBOperation : public IAbstractDBOperation
{
public:
    TestDBOperation(const std::string &owner, const std::vector<std::string> &names)
        : m_owner(owner), m_names(names)
    {
    }
    bool ImportDB(const QString &file) override
    {
        Record(m_owner + ":ImportDB");
        return !file.isEmpty();
    }
    void GetDBNames(std::vector<std::string> &names) override
    {
        Record(m_owner + ":GetDBNames");
        names = m_names;
    }

private:
    std::string m_owner;
    std::vector<std::string> m_names;
};

} // namespace plugintest
} // namespace talvix
