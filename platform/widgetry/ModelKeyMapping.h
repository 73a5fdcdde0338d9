#pragma once
// The toolkit's key mapping of a combination model: which column and role of
// the joined models answer a column and role of the combination, and where
// a check state is kept.
#include <vector>

namespace Widgetry {

class CModelKeyMapping
{
public:
    // Column `column` (-1: every column) and role `role` of the combination
    // read and write column `sourceColumn`, role `sourceRole` of the joined
    // row. The first mapping that fits wins.
    void AddMapping(int column, int role, int sourceColumn, int sourceRole);
    // Check states (Qt::CheckStateRole) written to the combination go to
    // role storeRole of the joined item, and are read back from it whenever
    // it holds a value (else from the check-state role itself); every item
    // becomes user-checkable. -1 (the default) turns this off.
    void SetCheckStateStore(int storeRole) { m_nCheckStateStore = storeRole; }
    int GetCheckStateStore() const { return m_nCheckStateStore; }

    // False when no mapping fits; else the joined column and role.
    bool Map(int column, int role, int &sourceColumn, int &sourceRole) const;
    // The joined column that a combination column reads (its first mapping),
    // -1 when the column has none.
    int SourceColumnOf(int column) const;
    bool IsEmpty() const { return m_mappings.empty() && m_nCheckStateStore < 0; }

private:
    struct Mapping
    {
        int column, role, sourceColumn, sourceRole;
    };
    std::vector<Mapping> m_mappings;
    int m_nCheckStateStore = -1;
};

} // namespace Widgetry
