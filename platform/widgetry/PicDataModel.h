#pragma once
// The toolkit's picture item model: one keyed-value item per label serial.
#include <QList>
#include <QMap>
#include <QObject>

#include "widgetry/MultiPairData.h"

namespace Widgetry {

class CPicDataModel : public QObject
{
    Q_OBJECT

public:
    explicit CPicDataModel(QObject *pParent = nullptr) : QObject(pParent) {}

    // The serial's item; an empty one when it has none.
    CMultiPairData GetItem(unsigned int nSerial) const { return m_items.value(nSerial); }
    // Sets the serial's item, replacing the one it had.
    void AddItem(unsigned int nSerial, const CMultiPairData &item) { m_items.insert(nSerial, item); }
    void RemoveItem(unsigned int nSerial) { m_items.remove(nSerial); }
    bool HasItem(unsigned int nSerial) const { return m_items.contains(nSerial); }
    int GetItemNum() const { return m_items.size(); }
    void Clear() { m_items.clear(); }

private:
    QMap<unsigned int, CMultiPairData> m_items;
};

} // namespace Widgetry
