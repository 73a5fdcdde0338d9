#pragma once
// The toolkit's keyed value holder: values under keys, both QVariants, in
// the order they were first inserted. Keys are compared as QVariants are.
#include <QList>
#include <QPair>
#include <QVariant>

namespace Widgetry {

class CMultiPairData
{
public:
    CMultiPairData() = default;
    CMultiPairData(const CMultiPairData &) = default;
    CMultiPairData &operator=(const CMultiPairData &) = default;
    virtual ~CMultiPairData() = default;

    // Sets the key's value, replacing the one it had.
    void InsertPairData(const QVariant &key, const QVariant &value);
    // The key's value; an invalid QVariant when the key has none.
    QVariant GetPairData(const QVariant &key) const;

private:
    QList<QPair<QVariant, QVariant>> m_pairs;
};

} // namespace Widgetry
