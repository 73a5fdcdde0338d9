/*
 * Keeps the pairs in a plain list searched from the front, so both calls take time in proportion
 * to the number of keys.
 */
#include "widgetry/MultiPairData.h"

namespace Widgetry {

void CMultiPairData::InsertPairData(const QVariant &key, const QVariant &value)
{
    for (auto &pair : m_pairs) {
        if (pair.first == key) {
            pair.second = value;
            return;
        }
    }
    // Reached only when no pair has the key, which keeps keys unique.
    m_pairs.append(qMakePair(key, value));
}

QVariant CMultiPairData::GetPairData(const QVariant &key) const
{
    for (const auto &pair : m_pairs) {
        if (pair.first == key)
            return pair.second;
    }
    return QVariant();
}

} // namespace Widgetry
