#pragma once
// The UI data controller's version type: a dotted version number such as
// "2.7.0.1", compared part by part as numbers. A missing part counts as 0
// ("2.7" equals "2.7.0.0"); a part that is no number counts as 0 as well. An
// empty text is lower than every other version.
#include <string>
#include <vector>

namespace ViewBroker {

class CDBVersion
{
public:
    explicit CDBVersion(const std::string &strVersion);

    bool operator<(const CDBVersion &o) const { return Compare(o) < 0; }
    bool operator>(const CDBVersion &o) const { return Compare(o) > 0; }
    bool operator==(const CDBVersion &o) const { return Compare(o) == 0; }

private:
    int Compare(const CDBVersion &o) const;

    bool m_bEmpty;
    std::vector<unsigned long long> m_parts;
};

} // namespace ViewBroker
