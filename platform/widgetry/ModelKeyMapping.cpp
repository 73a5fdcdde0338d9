/*
 * Searches the mappings in the order they were added, so one for a single column must be added
 * before a column -1 mapping of the same role to have effect.
 */
#include "ModelKeyMapping.h"

namespace Widgetry {

void CModelKeyMapping::AddMapping(int column, int role, int sourceColumn, int sourceRole)
{
    m_mappings.push_back(Mapping{column, role, sourceColumn, sourceRole});
}

bool CModelKeyMapping::Map(int column, int role, int &sourceColumn, int &sourceRole) const
{
    for (const Mapping &m : m_mappings)
        if ((m.column == column || m.column == -1) && m.role == role) {
            sourceColumn = m.sourceColumn;
            sourceRole = m.sourceRole;
            return true;
        }
    return false;
}

int CModelKeyMapping::SourceColumnOf(int column) const
{
    // Roles play no part here, and a mapping added for column -1 does not answer for, say, column
    // 3.
    for (const Mapping &m : m_mappings)
        if (m.column == column)
            return m.sourceColumn;
    return -1;
}

} // namespace Widgetry
