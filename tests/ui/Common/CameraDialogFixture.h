#pragma once
// The camera dialogs over the entity model of the entity tests: a fake
// device manager whose channels answer the values each test gives them, the
// group manager loaded, and the plug-in host started without plug-ins, so
// that it hands out its group manager as it does to the dialogs in the
// program. The test thread is the GUI thread.
#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QtTest/QTest>

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "DelegateFixture.h"
#include "InterfaceSet.h"
#include "PluginManager.h"
#include "callrecorder/CallRecorder.h"
#include "featuregrid/ChannelInputAbility.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/PushButton.h"
#include "widgetry/TargetPath.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

class CameraDialogTest : public DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *db : {"Local", "System"})
            ASSERT_NO_FATAL_FAILURE(m_folder.MakeDatabase(db));
        std::ofstream(m_dir + "Plugin.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginList/>\n";
        PM()->Init();
        // No plug-in gave the registry a device manager: the tests' own stands in.
        Zezoz::CSingleton<CInterfaceSet>::Instance()->SetDeviceManager(m_devices.get());
        Widgetry::SetTargetPathForTest(QString::fromStdString(m_dir));
        FeatureGrid::ChannelInputAbility::ClearChannelInputAbilitiesForTest();
        CallRecorder::Clear();
        ViewBroker::CInformationMgr::ClearShownNotices();
    }
    void TearDown() override
    {
        // Notices stay a few seconds; the test process ends sooner.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "ViewBrokerNotice")
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Settle();
        PM()->Uninit();
        Zezoz::CSingleton<CPluginManager>::DestroyInstanceForTest();
        Widgetry::SetTargetPathForTest(QString());
        FeatureGrid::ChannelInputAbility::ClearChannelInputAbilitiesForTest();
        DelegateTest::TearDown();
    }

    static CPluginManager *PM() { return Zezoz::CSingleton<CPluginManager>::Instance(); }

    // Delivers what the device manager, the hub and the notify loop queued.
    void Settle()
    {
        Pump();
        FlushNotifications();
        QCoreApplication::sendPostedEvents();
    }

    // A channel that answers v6, v27 and v5 at those operations, is online
    // and offers the video levels given.
    static fakes::FakeChannelValues Channel(const std::string &name, int v6, int v27, int v5,
                                            std::initializer_list<int> levels = {0, 1, 2, 3})
    {
        fakes::FakeChannelValues v;
        v.name = name;
        v.elementName = name;
        v.flag30 = true;
        v.values[3] = 1;
        v.values[5] = v5;
        v.values[6] = v6;
        v.values[27] = v27;
        v.values[28] = 1;
        for (int level : levels)
            v.levels.levels[level] = true;
        return v;
    }

    // Reports a device with those channels; answers its cameras in order.
    std::vector<CameraRef> AddCameras(const StrGUID &guid, const std::string &name,
                                      const std::vector<fakes::FakeChannelValues> &channels)
    {
        auto device = m_devices->MakeDevice(guid, name, 0);
        for (size_t i = 0; i < channels.size(); ++i)
            device->channels.push_back(std::make_shared<fakes::FakeChannel>(
                guid + "-ch" + std::to_string(i + 1), channels[i]));
        m_devices->AddDevice(device);
        Settle();
        GroupRef group = Manager()->FindGroupByDeviceGUID(guid);
        EXPECT_TRUE(group);
        return group ? Cameras(group) : std::vector<CameraRef>();
    }

    // One column of a camera's row as the "Entity" file holds it.
    int Column(const std::string &column, ID camera)
    {
        TableStore::CSQRuda3Conn reader;
        reader.Open(m_dir + "Entity", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        reader.Execute("SELECT " + column + " FROM Camera WHERE ID = ?",
                       TableStore::CBindings{static_cast<int>(camera)}, rs);
        return rs.GetInt(0);
    }
    // The name in a camera's row.
    std::string NameColumn(ID camera)
    {
        TableStore::CSQRuda3Conn reader;
        reader.Open(m_dir + "Entity", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        reader.Execute("SELECT Name FROM Camera WHERE ID = ?", TableStore::CBindings{static_cast<int>(camera)}, rs);
        return rs.GetString(0);
    }

    typedef std::vector<std::pair<std::string, std::string>> NoticeList;
    // The notices asked for, as kind and text.
    static NoticeList Notices()
    {
        NoticeList notices;
        for (const ViewBroker::CInformationMgr::Record &r :
             ViewBroker::CInformationMgr::GetRecords())
            notices.emplace_back(r.strKind.toStdString(), r.strText.toStdString());
        return notices;
    }

    // Where a view draws the box of a checkable row, in its viewport.
    static QPoint CheckBoxCentre(QAbstractItemView *view, const QModelIndex &index)
    {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(index);
        option.features |=
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = index.data().toString();
        return view->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
            .center();
    }
    static void ClickCheckBox(QAbstractItemView *view, const QModelIndex &index)
    {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          CheckBoxCentre(view, index));
    }
};

} // namespace test
} // namespace talvix
