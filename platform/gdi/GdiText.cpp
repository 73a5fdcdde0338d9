// Text of the GDI stand-in: code-page decoding with iconv, layout by lines
// and words, glyphs from FreeType drawn without smoothing (one face for
// every font, as a fixed-pitch font on a machine with one such face).
#include "gdi/Gdi.h"
#include "gdi/GdiObjects.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace gdi {
namespace {

const char kDefaultFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int kDefaultCellHeight = 16;

// FreeType faces are not thread safe: one lock for every use of them.
std::mutex g_textMutex;
// The path asked for last. SetFontFile changes it, and it can differ from g_faceFile until the
// next draw reopens the face.
std::string g_fontFile = kDefaultFontFile;
FT_Library g_library = nullptr;
FT_Face g_face = nullptr;
std::string g_faceFile;

// Opens the face on first use and reopens it when the wanted path has changed. The caller holds
// g_textMutex and keeps it while using the result, because a later call may free that face. After
// a failure g_face is null, so the next call tries again.
FT_Face Face()
{
    if (g_face && g_faceFile == g_fontFile)
        return g_face;
    if (g_face) {
        FT_Done_Face(g_face);
        g_face = nullptr;
    }
    if (!g_library && FT_Init_FreeType(&g_library) != 0) {
        g_library = nullptr;
        return nullptr;
    }
    if (FT_New_Face(g_library, g_fontFile.c_str(), 0, &g_face) != 0) {
        g_face = nullptr;
        return nullptr;
    }
    g_faceFile = g_fontFile;
    return g_face;
}

// Sizes the face for the logical font; false when the face refuses.
bool SizeFace(FT_Face face, const detail::FontObject &font)
{
    const double units = face->units_per_EM;
    const double cell = face->ascender - face->descender;
    double emHeight;
    // A positive height has to hold ascender and descender together, so it is scaled down to the
    // em. With 1000 units per em, a cell of 1250 units and height 20, the em is 20 * 1000 / 1250 =
    // 16 pixels. A negative height is the em height itself.
    if (font.height > 0)
        emHeight = font.height * units / (cell > 0 ? cell : units);
    else if (font.height < 0)
        emHeight = -static_cast<double>(font.height);
    else
        emHeight = kDefaultCellHeight * units / (cell > 0 ? cell : units);
    // An em width of 0 makes FreeType use the height for both directions, which keeps the face's
    // proportions. Otherwise the widest advance is made font.width pixels: width 8 with 1000 units
    // and an advance of 500 gives an em width of 16.
    double emWidth = 0;
    if (font.width > 0 && face->max_advance_width > 0)
        emWidth = font.width * units / face->max_advance_width;
    emHeight = std::min(emHeight, 4096.0);
    emWidth = std::min(emWidth, 4096.0);
    // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is one pixel, so 16 pixels
    // are passed as 1024. The limits above and the floor of 1 keep extreme heights within what the
    // conversion can hold.
    return FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(emWidth * 64)),
                            static_cast<FT_F26Dot6>(std::lround(std::max(emHeight, 1.0) * 64)), 72, 72) == 0;
}

// The bytes as characters: code page 936 for the Chinese character set,
// UTF-8 otherwise; what does not decode becomes "?" and decoding goes on.
std::vector<char32_t> Decode(const char *text, size_t length, winshim::DWORD charSet)
{
    std::vector<char32_t> out;
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would
    // otherwise be laid out as a character.
    iconv_t cd = iconv_open("UTF-32LE", charSet == GB2312_CHARSET ? "CP936" : "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter, ASCII bytes are kept and each other byte becomes its own "?".
        for (size_t i = 0; i < length; ++i)
            out.push_back(static_cast<unsigned char>(text[i]) < 0x80 ? static_cast<char32_t>(text[i]) : U'?');
        return out;
    }
    char *in = const_cast<char *>(text);
    size_t inLeft = length;
    while (inLeft > 0) {
        char32_t buffer[256];
        char *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const size_t made = (sizeof buffer - outLeft) / sizeof(char32_t);
        out.insert(out.end(), buffer, buffer + made);
        // E2BIG only means that the buffer is full: 300 ASCII bytes come out as 256 and then 44
        // characters. For real errors, what was decoded before the bad byte is already in out, so
        // the "?" lands in its place. The bytes 41 FF 42 in UTF-8 give "A?B".
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or cut sequence: one "?" for its first byte.
            out.push_back(U'?');
            // iconv leaves the input at the start of the bad sequence. Stepping over one byte
            // ensures that the loop ends, and the reset call clears any state left by the failed
            // sequence.
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

struct Line {
    std::vector<char32_t> text;
};

// Advance in whole pixels at the size set by SizeFace. The fallback to "?" and the 0 for a glyph
// that fails to load match what DrawTextA does when drawing, so measured and drawn widths agree.
// The call replaces the contents of face->glyph.
int AdvanceOf(FT_Face face, char32_t ch)
{
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (index == 0)
        index = FT_Get_Char_Index(face, U'?');
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) != 0)
        return 0;
    return static_cast<int>(face->glyph->advance.x >> 6);
}

int WidthOf(FT_Face face, const std::vector<char32_t> &text, size_t from, size_t to)
{
    int width = 0;
    for (size_t i = from; i < to; ++i)
        width += AdvanceOf(face, text[i]);
    return width;
}

// Lines of the text: at line breaks, and with word breaking before a word
// that would pass the width (an edit control also breaks a word wider than
// the whole width between its characters).
std::vector<Line> Layout(FT_Face face, const std::vector<char32_t> &text, int width, winshim::UINT format)
{
    // Starting with one paragraph means that empty text still gives one empty line, which
    // DrawTextA counts in its height.
    std::vector<std::vector<char32_t>> paragraphs(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        // A carriage return followed by a line feed is one break, while two line feeds leave an
        // empty line between them. With DT_SINGLELINE both characters stay in the text.
        if ((format & DT_SINGLELINE) == 0 && (ch == U'\r' || ch == U'\n')) {
            if (ch == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
                ++i;
            paragraphs.emplace_back();
            continue;
        }
        paragraphs.back().push_back(ch);
    }
    std::vector<Line> lines;
    const bool wrap = (format & DT_WORDBREAK) != 0 && (format & DT_SINGLELINE) == 0;
    for (const auto &p : paragraphs) {
        if (!wrap) {
            lines.push_back(Line{p});
            continue;
        }
        Line current;
        int used = 0;
        size_t i = 0;
        while (i < p.size()) {
            // The spaces before a word, then the word.
            size_t j = i;
            while (j < p.size() && p[j] == U' ')
                ++j;
            size_t k = j;
            while (k < p.size() && p[k] != U' ')
                ++k;
            const int spaces = WidthOf(face, p, i, j);
            const int word = WidthOf(face, p, j, k);
            // At 10 pixels a character and a width of 50, "ab cde" has used 20, and 20 + 10 + 30
            // passes 50, so "cde" starts a new line. A word at the start of a line is accepted
            // however wide it is; without the test for used > 0 the loop would never get past it.
            if (used > 0 && used + spaces + word > width) {
                // Break before the word; the spaces at the break are dropped.
                lines.push_back(current);
                current = Line{};
                used = 0;
                i = j;
                continue;
            }
            current.text.insert(current.text.end(), p.begin() + static_cast<long>(i),
                                p.begin() + static_cast<long>(j));
            used += spaces;
            for (size_t m = j; m < k; ++m) {
                const int advance = AdvanceOf(face, p[m]);
                // Seven characters of 10 pixels in a width of 50 become lines of five and two.
                // Testing used > 0 puts at least one character on a line, even where the rectangle
                // is narrower than that character.
                if ((format & DT_EDITCONTROL) && used > 0 && used + advance > width) {
                    lines.push_back(current);
                    current = Line{};
                    used = 0;
                }
                current.text.push_back(p[m]);
                used += advance;
            }
            i = k;
        }
        // Pushed even when empty, so a blank paragraph keeps its line.
        lines.push_back(current);
    }
    return lines;
}

void DrawGlyph(const detail::Context &c, FT_GlyphSlot slot, int penX, int baseline, COLORREF colour, const RECT &clip)
{
    const FT_Bitmap &b = slot->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_MONO)
        return;
    for (unsigned row = 0; row < b.rows; ++row) {
        const unsigned char *bits = b.buffer + static_cast<long>(row) * b.pitch;
        for (unsigned col = 0; col < b.width; ++col) {
            // Eight pixels share a byte, the leftmost in the highest bit: column 10 is byte 1,
            // mask 0x20. bitmap_top counts upwards from the baseline while rows count downwards,
            // hence the subtraction.
            if (bits[col >> 3] & (0x80 >> (col & 7)))
                detail::PutPixel(c, penX + slot->bitmap_left + static_cast<int>(col),
                                 baseline - slot->bitmap_top + static_cast<int>(row), colour, clip);
        }
    }
}

} // namespace

int DrawTextA(HDC dc, const char *text, int count, RECT *rect, UINT format)
{
    detail::Context *c = detail::AsContext(dc);
    if (!c || !text || !rect)
        return 0;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    const std::vector<char32_t> chars = Decode(text, length, c->font->charSet);

    // Held until the return, because the face's size and glyph slot are shared by all callers. The
    // pixel lock is taken after this one; code that needs both must keep that order.
    std::lock_guard<std::mutex> textLock(g_textMutex);
    FT_Face face = Face();
    if (!face || !SizeFace(face, *c->font))
        return 0;
    const int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    const int descender = static_cast<int>((face->size->metrics.descender - 32) >> 6);
    const int lineHeight = std::max(ascender - descender, 1);
    const std::vector<Line> lines = Layout(face, chars, rect->right - rect->left, format);

    // DT_NOCLIP lifts only the rectangle's limit; the picture's edges still apply.
    const RECT clip = (format & DT_NOCLIP) ? detail::WholeSurface(*c) : *rect;
    detail::PixelLock pixels(*c);
    int y = rect->top;
    int drawn = 0;
    // Lines that fall outside the clip still add to the returned height. With DT_EDITCONTROL, a
    // rectangle 50 high and lines of 20 give two lines and a result of 40.
    for (const Line &line : lines) {
        // An edit control leaves out a line that would show only in part.
        if ((format & DT_EDITCONTROL) && static_cast<long>(y) + lineHeight > rect->bottom)
            break;
        int x = rect->left;
        // The whole line's background goes down before its glyphs, so that a glyph reaching past
        // its own advance is not painted over. FillSpan includes its right end, hence the - 1: x
        // 10 and width 30 fill 10 to 39.
        if (c->bkMode == OPAQUE) {
            const int width = WidthOf(face, line.text, 0, line.text.size());
            for (int row = y; row < y + lineHeight; ++row)
                detail::FillSpan(*c, row, x, static_cast<long>(x) + width - 1, c->bkColour, clip);
        }
        for (char32_t ch : line.text) {
            FT_UInt index = FT_Get_Char_Index(face, ch);
            if (index == 0)
                index = FT_Get_Char_Index(face, U'?');
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
                continue;
            if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
                continue;
            DrawGlyph(*c, face->glyph, x, y + ascender, c->textColour, clip);
            x += static_cast<int>(face->glyph->advance.x >> 6);
        }
        y += lineHeight;
        drawn += lineHeight;
    }
    return drawn;
}

namespace testing {
// Only stores the path, so a file that cannot be opened shows up later, as DrawTextA returning 0.
// An empty path brings back the default.
void SetFontFile(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    g_fontFile = path.empty() ? kDefaultFontFile : path;
}

std::string FontFile()
{
    std::lock_guard<std::mutex> lock(g_textMutex);
    return g_fontFile;
}
} // namespace testing

} // namespace gdi
