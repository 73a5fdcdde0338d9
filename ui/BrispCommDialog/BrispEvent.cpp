#include "BrispEvent.h"

#include <new>

#include <QMetaObject>
#include <QMetaType>

namespace BrispCommDialog {

namespace {

void Destruct(void *where)
{
    static_cast<CBrispEvent *>(where)->~CBrispEvent();
}

void *Construct(void *where, const void *copy)
{
    if (copy)
        return new (where) CBrispEvent(*static_cast<const CBrispEvent *>(copy));
    return new (where) CBrispEvent;
}

// The event as meta type "CBRISPEvent"; Qt hands back the same id after the
// first registration, so the first construction registers it for all.
void RegisterMetaType()
{
    static const int id = QMetaType::registerNormalizedType(
        QMetaObject::normalizedType("CBRISPEvent"), Destruct, Construct, static_cast<int>(sizeof(CBrispEvent)),
        QMetaType::NeedsConstruction | QMetaType::NeedsDestruction, nullptr);
    Q_UNUSED(id);
}

} // namespace

CBrispEvent::CBrispEvent(int iKind, const BRISP_DEVICE_INFO_V20 *pDeviceInfo) : QEvent(kType), m_iKind(iKind)
{
    RegisterMetaType();
    if (pDeviceInfo)
        m_stDeviceInfo.CopyFrom(*pDeviceInfo);
    Publish();
}

CBrispEvent::CBrispEvent() : QEvent(kType), m_iKind(kBrispEventAdd)
{
    RegisterMetaType();
    Publish();
}

CBrispEvent::CBrispEvent(const CBrispEvent &other)
    : QEvent(other), m_stDeviceInfo(other.Received().m_stDeviceInfo), m_iKind(other.m_iKind)
{
    Publish();
}

CBrispEvent &CBrispEvent::operator=(const CBrispEvent &other)
{
    QEvent::operator=(other);
    m_stDeviceInfo = other.Received().m_stDeviceInfo;
    m_iKind = other.m_iKind;
    Publish();
    return *this;
}

// The toolkit may delete an event that was never delivered (a removed
// posted event): the members are taken before they go as well.
CBrispEvent::~CBrispEvent()
{
    Received();
}

const CBrispEvent &CBrispEvent::Received() const
{
    (void)m_published.load(std::memory_order_acquire);
    return *this;
}

void CBrispEvent::Publish()
{
    m_published.store(true, std::memory_order_release);
}

} // namespace BrispCommDialog
