#pragma once
// Brings the configuration files of the program folder up to date at every
// start, before the UI data controller reads "Setup.xml": takes over the
// copies left in "maintain/", makes missing files from the shipped
// defaults, sets up data encryption from "DESetup.xml" (the AES parameters
// and the database key) and carries the values of an older "Setup.xml" into
// a newer shipped default. Every copy, replace and save goes through the
// one private-file writer (a temporary file renamed over the old one), so a
// failure keeps the old file. Only places of the program folder that are the
// program's own are read, written or removed (ViewBroker's ProgramPlace):
// a copy in "maintain/" behind a link is the user's, and is never read
// through it; the working files and the shipped defaults may be links the
// operator made, read and written through them (the link stays). GUI
// thread, during start-up.
#include <QString>
#include <QStringList>

#include "widgetry/UiSingleton.h"

namespace ViewBroker {
struct CProgramPlace;
}

namespace Widgetry {
class CGenericDS;
}

namespace Talvix {

class CConfigUpgradeManager : public Widgetry::CUiSingleton<CConfigUpgradeManager>
{
    friend class Widgetry::CUiSingleton<CConfigUpgradeManager>;

public:
    // The file of the program folder that holds the cloud open-SDK
    // application's twelve values: one "<item number>=<value>" line each.
    static constexpr const char *kSkyvaneOpenSDKAppFile = "SkyvaneOpenSDKApp.conf";

    // The four stages in order. False, with the error texts of the stages
    // that failed, when a stage fails or a place was not the program's own;
    // a failed first stage (the widget layout) does not stop the others, a
    // failed second stage (the data-encryption file) does.
    bool UpgradeConfigFiles(QString &strError);
    // What the last UpgradeConfigFiles must have the operator told, each
    // once: the places that are not the program's own (nothing is read or
    // changed through them) and the copies of an import that were not taken
    // over or not removed.
    QStringList GetNotices() const;
    // Why a working file was not read, for each one that the notices leave
    // to the start's own load of it to tell. A load that reads it whole
    // (its error passed) tells none: these are said then.
    QStringList GetLeftToTheLoad() const;
    // Loads the client configuration at strPath, fills its empty cloud
    // application items and saves it back; the save's result. Nothing is
    // written when no item was filled (true then).
    bool WriteSkyvaneOpenSDKAppConfig(const QString &strPath);
    // After the start-up: releases the database-update library's
    // data-encryption manager and deletes "maintain/DESetup.xml".
    void FinishConfigUpgrade();

private:
    CConfigUpgradeManager();

    bool UpgradeWidgetLayout(QString &strError);
    bool UpgradeDataEncryptionFile(QString &strError, bool &bExisted);
    void SetUpDataEncryption(bool bExisted);
    static bool IsShippedTemplate(const QString &strPath, const QString &strShipped);
    bool UpgradeClientConfig(QString &strError);
    // What a step of UpgradeClientConfig came to: whether the start goes
    // on (done: nothing more is done now), the start's error, and what the
    // operator must be told, which UpgradeClientConfig tells in the steps'
    // order.
    struct ConfigStep
    {
        bool ok = true;
        bool done = false;
        QString error;
        QString tell;
    };
    // "Setup.xml" is no place of the program's own (look): an import's
    // copy waits.
    ConfigStep RefuseSetupPlace(const ViewBroker::CProgramPlace &look, bool bMaintainPresent);
    // No "Setup.xml": the import's copy is taken, resealed, or the shipped
    // default is made it.
    ConfigStep MakeMissingSetup(bool bMaintainPresent);
    // The import's copy merged into "Setup.xml", and then removed.
    ConfigStep TakeImportedSetup();
    // A newer shipped default takes the values of "Setup.xml" and is saved
    // over it.
    ConfigStep MergeNewerDefault();
    // Writes the cloud values into the shipped default made "Setup.xml"; it
    // stays as shipped while none can be written (the values or the set-up
    // that seals them not read), for a later start to fill.
    bool FillShippedDefault(const QString &strWorking, QString &strError);

    // pBenchmark, when given, gets the shipped default read when it is newer.
    bool IsBenchmarkNewer(const QString &strBenchmark, const QString &strWorking,
                          Widgetry::CGenericDS *pBenchmark = nullptr);
    // strWaits: why the merge could not be made now (a working file it needs
    // was not read, or the merge could not be saved); the import's copies
    // wait. Empty otherwise.
    bool MergeMaintainConfig(const QString &strMaintain, const QString &strWorking, QString &strWaits);
    // Takes the values of the working file at strOld into the newer shipped
    // default fresh, in memory; false when the working file was not read.
    bool MergeIntoNewDefault(const QString &strOld, Widgetry::CGenericDS &fresh);
    // True when it filled an empty cloud item (false when the values could
    // not be read: told, with why).
    bool FillSkyvaneOpenSDKAppValues(Widgetry::CGenericDS &document);
};

} // namespace Talvix
