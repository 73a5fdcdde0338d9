// The channels' pictures: a simulated device has no camera, so the plug-in
// draws a picture of its own for each capture, a different one each time.
// Only a device that answers gives one: a channel whose device is logged out,
// or no longer reachable on the network, draws nothing.
#include <cstring>

#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include "DeviceManager.h"
#include "DeviceManagerInternal.h"
#include "devicesim/DeviceNetwork.h"
#include "zezoz/FileUtil.h"

#define kSource "platform/deviceplugin/DeviceManagerCapture"

namespace DevicePlugin {

using details::kLogger;
using details::Log;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
// zlib's fastest level (Qt's PNG scale runs from 0 to 100, 11 to 20 being
// level 1): a site's cameras ask for pictures by the dozen, and at this size
// the default level takes about twice as long to write and to read for a
// file of 1 KB instead of 2 KB.
constexpr int kPngCompression = 11;

// Two colour bands, their hues set by the channel and the capture count.
QImage DrawPicture(int channelNumber, int capture)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const QColor top = QColor::fromHsv((channelNumber * 67 + capture * 101) % 360, 160, 220);
    image.fill(top);
    QPainter painter(&image);
    painter.fillRect(0, kHeight * 2 / 3, kWidth, kHeight - kHeight * 2 / 3, top.darker(160));
    return image;
}

} // namespace

void CDeviceManager::Capture(const talvix::StrGUID &channelGUID)
{
    ChannelPtr channel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_channels.find(channelGUID);
        if (it != m_channels.end())
            channel = it->second;
    }
    const std::string path = channel ? channel->CapturePath() : std::string();
    if (path.empty() || !channel->IsOnline())
        return; // removed or logged out meanwhile, or a channel without pictures
    DeviceSim::Device device;
    if (!DeviceSim::CDeviceNetwork::Instance().FindBySerial(channel->DeviceSerial(), &device) || !device.online) {
        // The device no longer answers: its link is broken (through the
        // cloud: it is offline), and the program hears that its channels are
        // offline.
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("Device of channel [%s] does not answer: no picture.", channelGUID.c_str()),
                    ZEZOZ_LOCATION(kSource, "void DevicePlugin::CDeviceManager::Capture(const "
                                            "talvix::StrGUID &)"));
        const DevicePtr owner = FindKept(channel->GetDeviceGUID());
        if (owner && owner->Info().cloudMode == kCloudBySerial)
            CheckCloudDevice(owner);
        else if (owner)
            LogOutForBrokenLink(owner->GetDeviceGUID());
        return;
    }
    const QString file = QString::fromStdString(path);
    const QImage image = DrawPicture(channel->GetNumber(), channel->NextCapture());
    // Whole or not at all: the program may read the file at any time.
    QSaveFile out(file);
    QImageWriter writer(&out, "png");
    writer.setCompression(kPngCompression);
    std::string notMade;
    int error = 0;
    QString why;
    if (!Zezoz::FileUtil::MakeFoldersOf(path, notMade, error))
        why = QStringLiteral("the folder [%1] could not be made: %2")
                  .arg(QString::fromStdString(notMade), QString::fromLocal8Bit(std::strerror(error)));
    else if (!out.open(QIODevice::WriteOnly))
        why = out.errorString();
    else if (!writer.write(image))
        why = out.error() != QFileDevice::NoError ? out.errorString() : writer.errorString();
    else if (!out.commit())
        why = out.errorString();
    if (!why.isEmpty()) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to write the picture of channel [%s] to [%s]: %s.",
                                          channelGUID.c_str(), path.c_str(), why.toUtf8().constData()),
                     ZEZOZ_LOCATION(kSource, "void DevicePlugin::CDeviceManager::Capture(const "
                                             "talvix::StrGUID &)"));
        return;
    }
    NotifyChannel(channel, talvix::IAbstractChannelObserver::Param(channelGUID, 4));
}

} // namespace DevicePlugin
