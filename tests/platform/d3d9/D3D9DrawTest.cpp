// The Direct3D 9 stand-in's drawing: textures sampled as Direct3D samples
// them, pixel shaders from compiled code reading float registers and
// texture stages, transforms, culling, depth, index buffers, render-target
// textures and clears, read back through the windows' pixels.
#include "DeviceFixture.h"
#include "RenderPictures.h"
#include "callrecorder/CallRecorder.h"
#include "d3d9/ShaderCode.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace renderpictures;
using winshim::HWND;

using D3D9DrawTest = D3D9Fixture;

// A dynamic texture of the format filled from rows of the given bytes.
IDirect3DTexture9 *FilledTexture(IDirect3DDevice9Ex *device, D3DFORMAT format, int w, int h,
                                 const std::vector<uint8_t> &rows, int rowBytes)
{
    IDirect3DTexture9 *texture = nullptr;
    // EXPECT is used because an ASSERT returns without a value and can't stand in a function that
    // returns a pointer. Callers learn of a failed creation from the null they get back, which is
    // why they check it before drawing.
    EXPECT_EQ(device->CreateTexture(w, h, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    if (!texture)
        return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    // The pitch may be larger than the row, never smaller: with a smaller one the row copies below
    // would run into each other.
    EXPECT_GE(locked.Pitch, rowBytes);
    // The source rows are packed tightly and the locked rows lie a pitch apart, so the picture is
    // copied row by row. Row 2 of a 16-pixel UYVY texture comes from byte 64 and goes to byte 2 *
    // Pitch.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t *>(locked.pBits) + y * locked.Pitch, &rows[static_cast<size_t>(y) * rowBytes],
                    rowBytes);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    return texture;
}

// A texture of one value in every pixel (bytes of one pixel given).
IDirect3DTexture9 *SolidTexture(IDirect3DDevice9Ex *device, D3DFORMAT format, const std::vector<uint8_t> &pixel)
{
    // With one value in all 64 texels, neither the sampling position nor the filter changes the
    // result, so a test may read whichever covered pixel it likes.
    constexpr int kSize = 8;
    std::vector<uint8_t> rows;
    for (int i = 0; i < kSize * kSize; ++i)
        rows.insert(rows.end(), pixel.begin(), pixel.end());
    return FilledTexture(device, format, kSize, kSize, rows, kSize * static_cast<int>(pixel.size()));
}

// The pixel is given as its bytes in memory, lowest address first; the wanted colour is in red,
// green, blue order.
struct Sampled {
    const char *name;
    D3DFORMAT format;
    std::vector<uint8_t> pixel;
    Rgb want;
};

TEST_F(D3D9DrawTest, DynamicTexturesSampleAsDirect3DDoes)
{
    // The 16-bit formats are little-endian. 0x1F, 0xF8 is 0xF81F: red 31, green 0, blue 31, which
    // widen to 255, 0, 255. 0xC4, 0xF8 is 0xF8C4: alpha F, red 8, green C, blue 4, and a nibble
    // widens by repeating, 8 to 0x88. A8R8G8B8 lies in memory as blue, green, red, alpha, so 10,
    // 20, 30 reads back as 30, 20, 10. In A8L8 the luminance comes first, and the 7 is alpha,
    // which must not tint the result.
    const Sampled cases[] = {
        {"L8", D3DFMT_L8, {100}, {100, 100, 100}},
        {"A8L8", D3DFMT_A8L8, {100, 7}, {100, 100, 100}},
        {"R5G6B5", D3DFMT_R5G6B5, {0x1F, 0xF8}, {255, 0, 255}},
        {"A8R8G8B8", D3DFMT_A8R8G8B8, {10, 20, 30, 255}, {30, 20, 10}},
        {"A4R4G4B4", D3DFMT_A4R4G4B4, {0xC4, 0xF8}, {0x88, 0xCC, 0x44}},
    };
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 32, 32}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    for (const Sampled &c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9 *texture = SolidTexture(device, c.format, c.pixel);
        ASSERT_NE(texture, nullptr);
        BeginOn(device, chain);
        ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
        EXPECT_EQ(DrawFullQuad(device, 32, 32), D3D_OK);
        EndAndPresent(device, chain);
        EXPECT_TRUE(Near(At(window, 16, 16), c.want, 1)) << Text(At(window, 16, 16)) << " want " << Text(c.want);
        // Stage 0 isn't set back to null before this release. The draw after the loop depends on
        // that: it runs with the last texture gone but never unset by the test.
        texture->Release();
    }
    // A texture that went away leaves its stage empty: the quad is white.
    BeginOn(device, chain);
    EXPECT_EQ(DrawFullQuad(device, 32, 32), D3D_OK);
    EndAndPresent(device, chain);
    EXPECT_TRUE(Near(At(window, 16, 16), Rgb{255, 255, 255}, 0));

    IDirect3DTexture9 *refused = nullptr;
    EXPECT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_YV12, D3DPOOL_DEFAULT, &refused, nullptr),
              D3DERR_INVALIDCALL);
    // The same size, usage and format succeeded with one level in the loop above, so the level
    // count alone causes this refusal.
    EXPECT_EQ(device->CreateTexture(8, 8, 2, D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT, &refused, nullptr),
              D3DERR_INVALIDCALL)
        << "one level only";
    chain->Release();
    device->Release();
}

TEST_F(D3D9DrawTest, UyvyTexturesSampleAsRgb)
{
    constexpr int kW = 16, kH = 16;
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 64, 64}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    // UYVY packs two pixels into four bytes, so a row is kW * 2 = 32 bytes.
    IDirect3DTexture9 *texture =
        FilledTexture(device, D3DFMT_UYVY, kW, kH, QuadrantFrame(Layout::UYVY, kW, kH), kW * 2);
    ASSERT_NE(texture, nullptr);
    BeginOn(device, chain);
    device->SetTexture(0, texture);
    ASSERT_EQ(DrawFullQuad(device, 64, 64), D3D_OK);
    EndAndPresent(device, chain);
    // Bit 0 of q picks the right half and bit 1 the lower half, so q = 2 reads (16, 48). These
    // points are the centres of the 32-pixel quadrants, far from the seams where filtering and
    // shared chroma mix neighbouring colours.
    for (int q = 0; q < 4; ++q) {
        const Rgb got = At(window, q & 1 ? 48 : 16, q & 2 ? 48 : 16);
        EXPECT_TRUE(Near(got, ExpectedDevice(q, Layout::UYVY), 2)) << q << ": " << Text(got);
    }
    texture->Release();
    chain->Release();
    device->Release();
}

// Compiled code as the compiler stand-in makes it.
std::vector<winshim::DWORD> Code(const std::string &text, const std::vector<d3d9code::Constant> &constants)
{
    // The text is stored with its terminating zero and then padded to whole DWORDs: the 29
    // characters of the broken shader below make 30 bytes, padded to 32.
    const size_t textBytes = text.size() + 1, padded = (textBytes + 3) / 4 * 4;
    const size_t total = sizeof(d3d9code::Header) + constants.size() * sizeof(d3d9code::Constant) + padded;
    // Filling with zeros gives the padding after the text a fixed value. The division loses
    // nothing as long as both structures are whole multiples of four bytes.
    std::vector<winshim::DWORD> code(total / 4, 0);
    // The header keeps two different lengths: the total counts the padding, the text length
    // doesn't but includes the terminator. The constants follow the header directly, and the text
    // follows the constants.
    const d3d9code::Header header{d3d9code::kMagic, static_cast<uint32_t>(total), static_cast<uint32_t>(textBytes),
                                  static_cast<uint32_t>(constants.size())};
    auto *bytes = reinterpret_cast<uint8_t *>(code.data());
    std::memcpy(bytes, &header, sizeof header);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes. The broken shader below takes this path.
    if (!constants.empty())
        std::memcpy(bytes + sizeof header, constants.data(), constants.size() * sizeof(d3d9code::Constant));
    std::memcpy(bytes + sizeof header + constants.size() * sizeof(d3d9code::Constant), text.c_str(), textBytes);
    return code;
}

d3d9code::Constant Constant(const char *name, uint32_t set, uint32_t index, uint32_t columns)
{
    d3d9code::Constant c;
    // The whole structure is later copied as raw bytes, so the rest of the name and the fields not
    // set here need a defined value. The name has to fit its field together with the terminator.
    std::memset(&c, 0, sizeof c);
    std::strcpy(c.name, name);
    c.registerSet = set;
    c.registerIndex = index;
    // A scalar or a pair still takes one full four-float register; columns says how many of its
    // floats belong to the constant.
    c.registerCount = 1;
    c.columns = columns;
    return c;
}

TEST_F(D3D9DrawTest, PixelShadersReadFloatRegistersAndTheStagesOfTheirSamplers)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 32, 32}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    // Each colour channel tests a different path: red the sampler on stage 2 and a scalar, green
    // the second float of a pair, blue the sampler on stage 0.
    const std::string text = "precision highp float;\n"
                             "varying vec2 TEXCOORD0;\n"
                             "uniform float fScale;\n"
                             "uniform vec2 fPair;\n"
                             "uniform sampler2D SampA;\n"
                             "uniform sampler2D SampB;\n"
                             "void ps_main() {\n"
                             "    gl_FragColor = vec4(texture2D(SampB, TEXCOORD0).r * fScale, fPair.y,\n"
                             "                        texture2D(SampA, TEXCOORD0).r, 1.0);\n"
                             "}\n"
                             "void main() { ps_main(); }\n";
    // The registers have gaps and don't start at zero for the floats. Numbering the samplers in
    // order of declaration would put SampB on stage 1, where this test sets no texture, and
    // counting the floats from 0 would miss registers 3 and 5.
    const std::vector<winshim::DWORD> code =
        Code(text, {Constant("fScale", d3d9code::kRegisterFloat4, 3, 1),
                    Constant("fPair", d3d9code::kRegisterFloat4, 5, 2),
                    Constant("SampA", d3d9code::kRegisterSampler, 0, 1),
                    Constant("SampB", d3d9code::kRegisterSampler, 2, 1)});
    // The log is compared as a whole below, so it's emptied after the device and chain are made
    // and just before the one call that should appear in it.
    CallRecorder::Clear();
    IDirect3DPixelShader9 *shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(code.data(), &shader), D3D_OK);
    EXPECT_EQ(CallRecorder::Texts("Direct3D9"), std::vector<std::string>{"Direct3D9 CreatePixelShader()"});
    IDirect3DTexture9 *stage0 = SolidTexture(device, D3DFMT_L8, {50});
    IDirect3DTexture9 *stage2 = SolidTexture(device, D3DFMT_L8, {200});
    // The 9s fill the floats the shader must not read. Taking fPair.x for fPair.y, or another
    // float for fScale, would drive the channel to full 255.
    const float scale[4] = {0.5f, 9, 9, 9}, pair[4] = {9, 0.25f, 9, 9};
    ASSERT_EQ(device->SetPixelShaderConstantF(3, scale, 1), D3D_OK);
    ASSERT_EQ(device->SetPixelShaderConstantF(5, pair, 1), D3D_OK);
    // Pixel shader model 3 has 224 float registers, 0 to 223, so 224 is the first index out of
    // range.
    EXPECT_EQ(device->SetPixelShaderConstantF(224, scale, 1), D3DERR_INVALIDCALL);

    BeginOn(device, chain);
    device->SetTexture(0, stage0);
    device->SetTexture(2, stage2);
    ASSERT_EQ(device->SetPixelShader(shader), D3D_OK);
    ASSERT_EQ(DrawFullQuad(device, 32, 32), D3D_OK);
    EndAndPresent(device, chain);
    // Red is 200 * 0.5 = 100, green is 0.25 * 255 = 63.75, rounded to 64, and blue is 50 straight
    // from stage 0. With the two stages swapped it would be 25, 64, 200.
    EXPECT_TRUE(Near(At(window, 16, 16), Rgb{100, 64, 50}, 1)) << Text(At(window, 16, 16));

    // Without a shader, the fixed-function stage shows stage 0.
    BeginOn(device, chain);
    // The shader is device state and stays set until replaced, so going back to the fixed-function
    // path takes an explicit null.
    device->SetPixelShader(nullptr);
    ASSERT_EQ(DrawFullQuad(device, 32, 32), D3D_OK);
    EndAndPresent(device, chain);
    EXPECT_TRUE(Near(At(window, 16, 16), Rgb{50, 50, 50}, 1)) << Text(At(window, 16, 16));

    IDirect3DPixelShader9 *bad = nullptr;
    std::vector<winshim::DWORD> garbage = code;
    // The first DWORD holds the magic number, the header's first value. Changing one bit there
    // spoils the signature and leaves the rest of the code intact.
    garbage[0] ^= 1;
    EXPECT_EQ(device->CreatePixelShader(garbage.data(), &bad), D3DERR_INVALIDCALL) << "not compiled code";
    // This block has a correct header and an empty constant table, so it gets past the signature
    // check and fails only on the call to a function nobody defines.
    const std::vector<winshim::DWORD> broken = Code("void main() { undefined(); }\n", {});
    EXPECT_EQ(device->CreatePixelShader(broken.data(), &bad), D3DERR_INVALIDCALL) << "a text that does not link";
    EXPECT_EQ(bad, nullptr);
    stage0->Release();
    stage2->Release();
    shader->Release();
    chain->Release();
    device->Release();
}

// The layout has to match D3DFVF_XYZ | D3DFVF_DIFFUSE: three floats and then a 32-bit colour, 16
// bytes together. Its size is passed as the vertex stride, so an added member would need another
// vertex format.
struct ColouredVertex {
    float x, y, z;
    D3DCOLOR colour;
};

TEST_F(D3D9DrawTest, TransformsCullingDepthAndIndexBuffers)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 64, 64}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window, 0, true);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    winshim::DWORD z = 0;
    ASSERT_EQ(device->GetRenderState(D3DRS_ZENABLE, &z), D3D_OK);
    EXPECT_EQ(z, D3DZB_TRUE) << "on with an automatic depth surface";
    // The format stays set for the whole test and serves both the user-memory draws and the vertex
    // buffer. No transform is set yet, so the positions are used directly as clip coordinates from
    // -1 to 1.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Clockwise on the screen (rows run down): drawn under the default
    // counter-clockwise culling; the same points the other way round are not.
    auto triangle = [](float depth, D3DCOLOR colour, bool clockwise) {
        std::vector<ColouredVertex> v = {{-0.8f, -0.8f, depth, colour}, {0, 0.8f, depth, colour},
                                         {0.8f, -0.8f, depth, colour}};
        // Exchanging two corners reverses the winding and leaves the covered area as it was.
        if (!clockwise)
            std::swap(v[1], v[2]);
        return v;
    };
    BeginOn(device, chain);
    // A cleared depth of 1.0 is the farthest value, so the first triangle passes wherever it
    // lands.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // The order matters: green at 0.3 must replace red at 0.7, and blue at 0.5, drawn last, must
    // then lose to green. Without a depth test blue would be left on top.
    for (const auto &[depth, colour] : std::vector<std::pair<float, D3DCOLOR>>{
             {0.7f, 0xFFFF0000}, {0.3f, 0xFF00FF00}, {0.5f, 0xFF0000FF}}) {
        const std::vector<ColouredVertex> v = triangle(depth, colour, true);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v.data(), sizeof(ColouredVertex)), D3D_OK);
    }
    // At 0.1 this white triangle is nearer than the others, so only culling can keep it off the
    // picture.
    const std::vector<ColouredVertex> culled = triangle(0.1f, 0xFFFFFFFF, false);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, culled.data(), sizeof(ColouredVertex)), D3D_OK);
    EndAndPresent(device, chain);
    EXPECT_TRUE(Near(At(window, 32, 40), Rgb{0, 255, 0}, 0)) << "the nearest wins: " << Text(At(window, 32, 40));
    // y runs up: the base lies at the bottom of the window, the apex at the top.
    EXPECT_TRUE(Near(At(window, 10, 54), Rgb{0, 255, 0}, 0)) << Text(At(window, 10, 54));
    // Pixel (10, 10) is about x -0.67, y 0.67, beside the narrow apex. In a picture turned upside
    // down it would be green, and (10, 54) black.
    EXPECT_TRUE(Near(At(window, 10, 10), Rgb{0, 0, 0}, 0)) << Text(At(window, 10, 10));

    // A world transform moves an indexed strip (base vertex 1) to the right
    // half; the top of the picture is +y.
    const ColouredVertex strip[] = {{9, 9, 9, 0},
                                    {0, 1, 0.2f, 0xFFFFFF00},
                                    {1, 1, 0.2f, 0xFFFFFF00},
                                    {0, -1, 0.2f, 0xFFFFFF00},
                                    {1, -1, 0.2f, 0xFFFFFF00}};
    IDirect3DVertexBuffer9 *vb = nullptr;
    IDirect3DIndexBuffer9 *ib = nullptr;
    // The buffer holds exactly five vertices, 80 bytes, and the index buffer four 16-bit indices,
    // 8 bytes. Vertex 0 is a dummy far outside the view that base vertex 1 skips.
    ASSERT_EQ(device->CreateVertexBuffer(sizeof strip, 0, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    void *data = nullptr;
    vb->Lock(0, sizeof strip, &data, 0);
    std::memcpy(data, strip, sizeof strip);
    vb->Unlock();
    const uint16_t indices[] = {0, 1, 2, 3};
    ib->Lock(0, sizeof indices, &data, 0);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    D3DMATRIX world;
    std::memset(&world, 0, sizeof world);
    world.m[0][0] = world.m[1][1] = world.m[2][2] = world.m[3][3] = 1;
    // Direct3D multiplies row vectors from the left, so a translation sits in the fourth row of
    // the matrix, not in the fourth column.
    world.m[3][0] = -1; // from x 0..1 to -1..0: the left half
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    device->SetStreamSource(0, vb, 0, sizeof(ColouredVertex));
    device->SetIndices(ib);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    BeginOn(device, chain);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 1, 0, 4, 0, 2), D3D_OK);
    // The base vertex is added to the index: the highest index 3 gives vertex 4, the last, with
    // base 1, but vertex 5 with base 2.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 2, 0, 4, 0, 2), D3DERR_INVALIDCALL)
        << "an index past the vertices";
    EndAndPresent(device, chain);
    EXPECT_TRUE(Near(At(window, 16, 32), Rgb{255, 255, 0}, 0)) << "nearer than the green triangle";
    // Without the world transform the strip would cover x 0 to 1, and this pixel, at about x 0.77,
    // would be yellow.
    EXPECT_TRUE(Near(At(window, 56, 8), Rgb{0, 0, 0}, 0)) << "the right half stays: " << Text(At(window, 56, 8));

    // A depth surface smaller than the target refuses the draw.
    IDirect3DSurface9 *small = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, D3DFMT_D16, 0, 0, 1, &small, nullptr), D3D_OK);
    ASSERT_EQ(device->SetDepthStencilSurface(small), D3D_OK);
    BeginOn(device, chain);
    // This is the call that succeeded above; only the 16 by 16 depth surface against the 64 by 64
    // target has changed.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 1, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 1, 0, 4, 0, 2), D3D_OK) << "without the depth test";
    device->EndScene();
    // This drops the test's only reference. The query below shows that the device neither keeps
    // the surface set nor falls back to the automatic one.
    small->Release();
    IDirect3DSurface9 *none = nullptr;
    EXPECT_EQ(device->GetDepthStencilSurface(&none), D3DERR_NOTAVAILABLE) << "a surface that went away is unset";
    ib->Release();
    vb->Release();
    chain->Release();
    device->Release();
}

TEST_F(D3D9DrawTest, RenderTargetTexturesClearRectsAndReadBack)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 32, 32}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    IDirect3DTexture9 *target = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9 *level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    // The edges right and bottom are exclusive, so this covers columns 0 to 7, the left half of
    // the 16 by 8 target.
    const winshim::RECT left{0, 0, 8, 8};
    // The whole target is cleared to blue first and the left half to red after it; the other way
    // round the blue would wipe out the red.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL) << "no depth surface";

    IDirect3DSurface9 *copy = nullptr;
    // GetRenderTargetData copies without converting or scaling, so the destination must be a
    // system-memory surface of the target's size and format.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, copy), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    // The pitch counts bytes and the pointer steps in 32-bit pixels, hence the division by 4; the
    // first 4 picks row 4. Columns 3 and 12 lie on either side of the colour change at column 8.
    const auto *row = static_cast<const uint32_t *>(locked.pBits) + 4 * locked.Pitch / 4;
    EXPECT_EQ(row[3], 0xFFFF0000u);
    EXPECT_EQ(row[12], 0xFF0000FFu);
    copy->UnlockRect();

    // Sampled in a draw, the target shows as it was drawn.
    BeginOn(device, chain);
    device->SetTexture(0, target);
    ASSERT_EQ(DrawFullQuad(device, 32, 32), D3D_OK);
    EndAndPresent(device, chain);
    // The 16 columns stretch over 32, so window column 4 shows column 2 and column 28 shows column
    // 14. Both are far from the seam at 16, so no filter can blend them and the tolerance can be
    // 0.
    EXPECT_TRUE(Near(At(window, 4, 16), Rgb{255, 0, 0}, 0));
    EXPECT_TRUE(Near(At(window, 28, 16), Rgb{0, 0, 255}, 0));
    copy->Release();
    level->Release();
    target->Release();
    chain->Release();
    device->Release();
}

} // namespace
