#pragma once
// A buffer of exactly the size asked for whose last byte is followed by a
// page with no access, so that a read or write one byte past the end
// faults, in plain builds as under the sanitizers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class GuardedBuffer
{
public:
    explicit GuardedBuffer(const std::vector<uint8_t> &content) : GuardedBuffer(content.size())
    {
        if (!content.empty())
            std::memcpy(m_data, content.data(), content.size());
    }

    explicit GuardedBuffer(size_t size) : m_size(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = (size + page - 1) / page;
        m_mapped = (pages + 1) * page;
        void *base = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            std::abort();
        m_base = static_cast<uint8_t *>(base);
        if (mprotect(m_base + pages * page, page, PROT_NONE) != 0)
            std::abort();
        m_data = m_base + pages * page - size;
    }

    ~GuardedBuffer() { munmap(m_base, m_mapped); }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() { return m_data; }
    size_t size() const { return m_size; }
    std::vector<uint8_t> Content() const { return std::vector<uint8_t>(m_data, m_data + m_size); }

private:
    uint8_t *m_base = nullptr;
    uint8_t *m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;
};
