// The view-request event: keyed values delivered synchronously, kept by a
// copy and by the registered meta type.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaType>

#include "CustomEvent.h"

using Talvix::CCustomEvent;

namespace {

// A window that shows views: takes the request and reads its two names.
class CViewHost : public QObject
{
public:
    // Handles view requests only and leaves other types to QObject. The returned true is what
    // sendEvent() hands back to the sender.
    bool event(QEvent *event) override
    {
        if (event->type() != CCustomEvent::kViewRequestType)
            return QObject::event(event);
        // The cast relies on the type check above, since QEvent itself does not tell which
        // subclass it is.
        const auto *request = static_cast<CCustomEvent *>(event);
        viewName = request->GetPairData(CCustomEvent::kKeyViewName).toString();
        pluginName = request->GetPairData(CCustomEvent::kKeyPluginName).toString();
        // Kept as a QVariant so that the test can tell a stored unsigned 0 from a missing key,
        // which toUInt() would also read as 0.
        newFrame = request->GetPairData(CCustomEvent::kKeyNewFrame);
        ++requests;
        return true;
    }

    QString viewName;
    QString pluginName;
    QVariant newFrame;
    int requests = 0;
};

TEST(CustomEventTest, AViewRequestReachesItsReceiverWithItsKeys)
{
    CViewHost host;
    bool handled = false;
    {
        // Plain numbers are used here while the host compares with the named constants, so the
        // test fails if either side changes. The event may live on the stack because sendEvent()
        // delivers before it returns and takes no ownership.
        CCustomEvent request(static_cast<QEvent::Type>(1102));
        request.InsertPairData(2356, QStringLiteral("Preview"));
        request.InsertPairData(2357, QStringLiteral("MainViewPlugin"));
        request.InsertPairData(2358, QVariant(0u));
        handled = QCoreApplication::sendEvent(&host, &request);
    }
    EXPECT_TRUE(handled);
    EXPECT_EQ(host.requests, 1);
    EXPECT_EQ(host.viewName, QStringLiteral("Preview"));
    EXPECT_EQ(host.pluginName, QStringLiteral("MainViewPlugin"));
    EXPECT_EQ(host.newFrame.userType(), QMetaType::UInt);
    EXPECT_EQ(host.newFrame.toUInt(), 0u);

    // Another type goes the receiver's usual way.
    CCustomEvent other;
    // A default event has type QEvent::User, not the request type, so the host passes it on and
    // its count stays at 1.
    EXPECT_EQ(other.type(), QEvent::User);
    other.InsertPairData(2356, QStringLiteral("Ignored"));
    QCoreApplication::sendEvent(&host, &other);
    EXPECT_EQ(host.requests, 1);
}

TEST(CustomEventTest, ACopyKeepsTypeAndKeys)
{
    CCustomEvent request(static_cast<QEvent::Type>(CCustomEvent::kViewRequestType));
    request.InsertPairData(CCustomEvent::kKeyViewName, QStringLiteral("Playback"));
    request.InsertPairData(CCustomEvent::kKeyPluginName, QStringLiteral("RemotePlayback"));

    const CCustomEvent copy(request);
    // Changing the source after copying shows that the copy holds its own keys.
    request.InsertPairData(CCustomEvent::kKeyViewName, QStringLiteral("Changed"));
    EXPECT_EQ(copy.type(), CCustomEvent::kViewRequestType);
    EXPECT_EQ(copy.GetPairData(CCustomEvent::kKeyViewName).toString(), QStringLiteral("Playback"));
    EXPECT_EQ(copy.GetPairData(CCustomEvent::kKeyPluginName).toString(), QStringLiteral("RemotePlayback"));
    EXPECT_FALSE(copy.GetPairData(CCustomEvent::kKeyNewFrame).isValid());

    // The meta type carries the same copy.
    const int id = QMetaType::type("CCustomEvent&");
    ASSERT_NE(id, QMetaType::UnknownType);
    void *made = QMetaType::create(id, &copy);
    ASSERT_NE(made, nullptr);
    const auto *fromMetaType = static_cast<CCustomEvent *>(made);
    EXPECT_EQ(fromMetaType->type(), CCustomEvent::kViewRequestType);
    EXPECT_EQ(fromMetaType->GetPairData(CCustomEvent::kKeyPluginName).toString(), QStringLiteral("RemotePlayback"));
    // The object was made through the meta type, so it is destroyed with the same id.
    QMetaType::destroy(id, made);
}

} // namespace
