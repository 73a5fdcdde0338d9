// The shipped shared library: exactly the 31 DR_ names are exported, and
// the hand-over finds the sibling beside the library's own file.
#include "DisplayRender/DisplayRender.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char *const kExports[] = {
    "DR_CreatePort",      "DR_InitPort",         "DR_InputFrame",       "DR_InputFrameEx",
    "DR_InputFrameEx2",   "DR_CreateRegion",     "DR_DeleteRegion",     "DR_ShowRegion",
    "DR_ShowRegionOnSurface", "DR_SetRegionRects", "DR_Reserved7",      "DR_SetRegionOption",
    "DR_SetRegionDrawCallback", "DR_Reserved3",  "DR_DestroyPort",      "DR_SetDisplayFlag",
    "DR_DrawPolyline",    "DR_DrawRect",         "DR_DrawReservedA",    "DR_DrawText",
    "DR_ReservedDraw",    "DR_DrawReservedB",    "DR_QueryDriverInfo",  "DR_SetParam",
    "DR_GetInfoBlock",    "DR_GetDeviceState",   "DR_Reserved2",        "DR_ExtCallA",
    "DR_ExtCallB",        "DR_ExtCallC",         "DR_ExtCallD",
};

// Names of the defined global symbols in the file's dynamic symbol table.
std::vector<std::string> DefinedDynamicSymbols(const std::string &path)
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

std::string Scenario(const char *name)
{
    return std::string(RENDER_TEST_DIR) + "/" + name;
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

TEST(DisplayRenderLibrary, ExportsExactlyTheDrNames)
{
    std::vector<std::string> expected(std::begin(kExports), std::end(kExports));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DefinedDynamicSymbols(DISPLAYRENDER_SO), expected);

    Library lib(DISPLAYRENDER_SO);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char *name : kExports)
        EXPECT_NE(lib.Get<void *>(name), nullptr) << name;
    auto create = lib.Get<DR_PORT (*)()>("DR_CreatePort");
    auto destroy = lib.Get<int32_t (*)(DR_PORT)>("DR_DestroyPort");
    const DR_PORT port = create();
    EXPECT_NE(port, 0u);
    EXPECT_EQ(destroy(port), 1);
    EXPECT_EQ(destroy(port), 0);
}

TEST(DisplayRenderLibrary, HandOverFindsTheSiblingBesideTheLibrary)
{
    const uint8_t one = 1;
    {
        Library lib(Scenario("sibling_ok") + "/libDisplayRender.so");
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        const DR_PORT port = lib.Get<DR_PORT (*)()>("DR_CreatePort")();
        auto setParam = lib.Get<int32_t (*)(DR_PORT, int32_t, const void *)>("DR_SetParam");
        auto extA = lib.Get<int32_t (*)(DR_PORT, uintptr_t, uintptr_t, uintptr_t)>("DR_ExtCallA");
        ASSERT_EQ(setParam(port, DR_PARAM_HAND_OVER, &one), 1);
        Library sibling(Scenario("sibling_ok") + "/libVideoRenderEx.so");
        sibling.Get<void (*)(const char *, int32_t)>("VRXTest_SetResult")("ExtCallA", 42);
        EXPECT_EQ(extA(port, 1, 2, 3), 42);
        EXPECT_EQ(lib.Get<int32_t (*)(DR_PORT)>("DR_DestroyPort")(port), 1);
    }
    // A library without a sibling beside it, and one whose sibling lacks an
    // entry point: no hand-over, and no renderer to fall through to.
    for (const std::string &path : {std::string(DISPLAYRENDER_SO), Scenario("sibling_bad") + "/libDisplayRender.so"}) {
        SCOPED_TRACE(path);
        Library lib(path);
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        const DR_PORT port = lib.Get<DR_PORT (*)()>("DR_CreatePort")();
        EXPECT_EQ(lib.Get<int32_t (*)(DR_PORT, int32_t, const void *)>("DR_SetParam")(port, DR_PARAM_HAND_OVER, &one), 0);
        EXPECT_EQ(lib.Get<int32_t (*)(DR_PORT, uint32_t, int32_t)>("DR_CreateRegion")(port, 0, 0), 1);
        lib.Get<int32_t (*)(DR_PORT)>("DR_DestroyPort")(port);
    }
    EXPECT_EQ(dlopen((Scenario("sibling_bad") + "/libVideoRenderEx.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
