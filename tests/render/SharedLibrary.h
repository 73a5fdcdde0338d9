#pragma once
// A renderer library as its hosts see it: the names its file exports, and
// the library loaded on its own.
#include <dlfcn.h>
#include <elf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Names of the defined global symbols in the file's dynamic symbol table.
inline std::vector<std::string> DefinedDynamicSymbols(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shoff + static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > file.size())
        return names;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr &sh : sections) {
        if (sh.sh_type != SHT_DYNSYM || sh.sh_link >= sections.size())
            continue;
        const Elf64_Shdr &strtab = sections[sh.sh_link];
        if (sh.sh_offset + sh.sh_size > file.size() || strtab.sh_offset + strtab.sh_size > file.size())
            return names;
        for (uint64_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + sh.sh_offset + off, sizeof sym);
            const int bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) || sym.st_name >= strtab.sh_size)
                continue;
            names.emplace_back(file.data() + strtab.sh_offset + sym.st_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Library
{
public:
    explicit Library(const std::string &path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    bool Loaded() const { return m_handle != nullptr; }
    template <class F>
    F Get(const char *name)
    {
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }

private:
    void *m_handle;
};

// The file at path exports exactly names (in any order), and each of them
// resolves once the library is loaded on its own.
template <size_t N>
void ExpectExactlyTheseExports(const std::string &path, const char *const (&names)[N])
{
    std::vector<std::string> expected(std::begin(names), std::end(names));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DefinedDynamicSymbols(path), expected);
    Library lib(path);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char *name : names)
        EXPECT_NE(lib.Get<void *>(name), nullptr) << name;
}
