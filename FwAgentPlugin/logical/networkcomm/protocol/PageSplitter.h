#pragma once
// Cuts a list into pages of a fixed size, page 0 first.
#include <map>
#include <vector>

namespace fwagent {

template <class Item>
class CPageSplitter
{
public:
    // A size below 1 leaves the pages empty at the next SetList.
    void SetPageSize(int size) { m_pageSize = size; }

    void SetList(const std::vector<Item> &items)
    {
        m_pages.clear();
        if (m_pageSize < 1)
            return;
        std::vector<Item> page;
        for (size_t i = 0; i < items.size(); ++i) {
            page.push_back(items[i]);
            if (static_cast<int>(i % m_pageSize) == m_pageSize - 1) {
                m_pages.emplace(static_cast<int>(i / m_pageSize), page);
                page.clear();
            }
        }
        // The last, possibly partial, page; an empty rest after a full last
        // page lands on that page's number, which is kept.
        if (!items.empty())
            m_pages.emplace(static_cast<int>((items.size() - 1) / m_pageSize), page);
    }

    // The number of pages, and 1 when there are none.
    int GetPageCount() const { return m_pages.empty() ? 1 : static_cast<int>(m_pages.size()); }

    // A copy of page index; empty when there is no such page.
    void GetPage(int index, std::vector<Item> &out) const
    {
        out.clear();
        auto it = m_pages.find(index);
        if (it != m_pages.end())
            out = it->second;
    }

private:
    int m_pageSize = 0;
    std::map<int, std::vector<Item>> m_pages;
};

} // namespace fwagent
