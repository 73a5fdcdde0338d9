// The D3DX and shader-compiler stand-ins: compiling only while the compiler
// is loaded, constant tables and registers seen in the drawn pixels, lines,
// saving textures as BMP and JPG, and the two matrix functions.
#include "d3d9/d3dx9.h"

#include "DeviceFixture.h"
#include "RenderPictures.h"
#include "PictureFiles.h"
#include "callrecorder/CallRecorder.h"
#include "d3d9/d3dcompiler.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace renderpictures;
using winshim::HWND;

using D3DXTest = D3D9Fixture;

// Reads the buffer as NUL-terminated text, so it fits error messages and not compiled code. A null
// buffer gives an empty string, so a compile that failed without messages can still be streamed
// into an assertion.
std::string Text(ID3DXBuffer *buffer)
{
    return buffer ? std::string(static_cast<const char *>(buffer->GetBufferPointer())) : std::string();
}

// The three uniforms that are read come in the order Samp0, fGain, fTint, and the register numbers
// checked below follow that order. fUnused is declared and not read, so that the test can see it
// left out of the constant table.
const char kShader[] = "precision highp float;\n"
                       "varying vec2 TEXCOORD0;\n"
                       "uniform sampler2D Samp0;\n"
                       "uniform float fGain;\n"
                       "uniform float fUnused;\n"
                       "uniform vec3 fTint;\n"
                       "void ps_main() {\n"
                       "    gl_FragColor = vec4(texture2D(Samp0, TEXCOORD0).rgb * fGain + fTint, 1.0);\n"
                       "}\n";

// Passes no macros and no include handler, and a length without the closing NUL. Callers that
// leave out errors or table pass null for them, so the calls below also cover compiling without
// those outputs.
HRESULT Compile(const char *text, const char *entry, const char *profile, ID3DXBuffer **code,
                ID3DXBuffer **errors = nullptr, ID3DXConstantTable **table = nullptr)
{
    return D3DXCompileShader(text, static_cast<winshim::UINT>(std::strlen(text)), nullptr, nullptr, entry, profile, 1,
                             code, errors, table);
}

// The test runs as one chain: refusal without the compiler, a compile, the constant table, a draw
// whose pixel proves that the constants arrived, and at last the refused compiles.
TEST_F(D3DXTest, CompilesOnlyWhileTheCompilerIsLoadedAndItsConstantsReachTheShader)
{
    ID3DXBuffer *code = nullptr, *errors = nullptr;
    ID3DXConstantTable *table = nullptr;
    // This has to run before the dlopen below: the handle is not closed again, so from there on
    // the compiler stays loaded in this process.
    ASSERT_EQ(Compile(kShader, "ps_main", "ps_2_0", &code, &errors), E_FAIL);
    EXPECT_NE(Text(errors).find("not loaded"), std::string::npos) << Text(errors);
    errors->Release();

    // RTLD_LOCAL keeps the library's symbols out of the global scope, so loading it here does not
    // make them visible to ordinary symbol lookup.
    void *compiler = dlopen(D3DCOMPILER_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(compiler, nullptr) << dlerror();
    // Empties the record so that the comparison below sees the calls of the next compile and
    // nothing older.
    CallRecorder::Clear();
    ASSERT_EQ(Compile(kShader, "ps_main", "ps_2_0", &code, &errors, &table), D3D_OK) << Text(errors);
    EXPECT_EQ(CallRecorder::Texts("D3DCompiler"),
              std::vector<std::string>{"D3DCompiler D3DCompile(\"ps_main\", \"ps_2_0\")"});
    // Registers in the order of first use; a constant the text never reads
    // is dropped, as the compiler drops it.
    struct Want {
        const char *name;
        D3DXREGISTER_SET set;
        winshim::UINT index, columns;
    };
    // Indices count separately in each register set: Samp0 is sampler 0 while fGain is float
    // register 0. fTint, read after fGain, follows in float register 1, and its vec3 type gives 3
    // columns.
    for (const Want &w : {Want{"Samp0", D3DXRS_SAMPLER, 0, 1}, Want{"fGain", D3DXRS_FLOAT4, 0, 1},
                          Want{"fTint", D3DXRS_FLOAT4, 1, 3}}) {
        D3DXHANDLE handle = table->GetConstantByName(nullptr, w.name);
        ASSERT_NE(handle, nullptr) << w.name;
        D3DXCONSTANT_DESC desc;
        // On entry count gives the room at desc, here one description.
        winshim::UINT count = 1;
        ASSERT_EQ(table->GetConstantDesc(handle, &desc, &count), D3D_OK);
        EXPECT_EQ(desc.RegisterSet, w.set) << w.name;
        EXPECT_EQ(desc.RegisterIndex, w.index) << w.name;
        EXPECT_EQ(desc.Columns, w.columns) << w.name;
    }
    EXPECT_EQ(table->GetConstantByName(nullptr, "fUnused"), nullptr);
    EXPECT_EQ(table->GetSamplerIndex(table->GetConstantByName(nullptr, "Samp0")), 0u);

    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 32, 32}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    IDirect3DPixelShader9 *shader = nullptr;
    ASSERT_EQ(device->CreatePixelShader(static_cast<const winshim::DWORD *>(code->GetBufferPointer()), &shader),
              D3D_OK);
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    // Fills four rows by the pitch the lock returned, which may be wider than the 4 bytes a row of
    // L8 needs. Each texel then samples as grey 100.
    std::memset(locked.pBits, 100, static_cast<size_t>(locked.Pitch) * 4);
    texture->UnlockRect(0);
    // Both registers start with values that would drive the pixel to full white. The expected
    // colour can appear only if the table's calls below reach registers 0 and 1 of this device.
    const float nine[4] = {9, 9, 9, 9};
    device->SetPixelShaderConstantF(0, nine, 1);
    device->SetPixelShaderConstantF(1, nine, 1);
    ASSERT_EQ(table->SetDefaults(device), D3D_OK);
    ASSERT_EQ(table->SetFloat(device, table->GetConstantByName(nullptr, "fGain"), 0.5f), D3D_OK);
    const float tint[3] = {0.2f, 0, 0};
    ASSERT_EQ(table->SetFloatArray(device, table->GetConstantByName(nullptr, "fTint"), tint, 3), D3D_OK);
    // A sampler has no float register to write, so its handle is refused here although it is a
    // valid handle of the same table.
    EXPECT_EQ(table->SetFloat(device, table->GetConstantByName(nullptr, "Samp0"), 1.0f), D3DERR_INVALIDCALL);
    BeginOn(device, chain);
    device->SetPixelShader(shader);
    device->SetTexture(0, texture);
    ASSERT_EQ(DrawFullQuad(device, 32, 32), D3D_OK);
    EndAndPresent(device, chain);
    // The grey 100 times the gain 0.5 gives 50 in each channel, and the tint adds 0.2 x 255 = 51
    // to red: 101, 50, 50. The tolerance of 1 takes up rounding.
    EXPECT_TRUE(Near(At(window, 16, 16), Rgb{101, 50, 50}, 1)) << Text(At(window, 16, 16));

    // Refusals, with the compiler's words.
    ID3DXBuffer *none = nullptr;
    EXPECT_EQ(Compile("void ps_main() { gl_FragColor = missing; }\n", "ps_main", "ps_2_0", &none, &errors), E_FAIL);
    EXPECT_NE(Text(errors).find("missing"), std::string::npos) << Text(errors);
    errors->Release();
    EXPECT_EQ(Compile(kShader, "other_main", "ps_2_0", &none), E_FAIL) << "no such entry";
    EXPECT_EQ(Compile(kShader, "ps_main", "vs_2_0", &none), E_FAIL) << "not a pixel-shader profile";
    // Macros come as pairs of name and definition, closed by a pair of nulls. The text itself
    // compiled above, so the different error code comes from the macro list.
    const char *macro[] = {"A", "1", nullptr, nullptr};
    EXPECT_EQ(D3DXCompileShader(kShader, sizeof kShader - 1, macro, nullptr, "ps_main", "ps_2_0", 0, &none, nullptr,
                                nullptr),
              E_NOTIMPL);
    // One check for the four refused compiles above: they share this pointer, and none of them may
    // have stored a code buffer in it.
    EXPECT_EQ(none, nullptr);

    // The fixture's TearDown expects no live device, so the test gives back what it made before it
    // ends. The Direct3D object belongs to the fixture and is released there.
    texture->Release();
    shader->Release();
    chain->Release();
    device->Release();
    table->Release();
    code->Release();
}

// Draws a two-part line between state set beforehand and state read afterwards. The pixels show
// where the line fell, and the texture stage, the cull mode and a fresh scene show that drawing
// left no trace on the device.
TEST_F(D3DXTest, LinesCoverTheirWidthAndLeaveTheDevicesState)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 64, 48}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    IDirect3DTexture9 *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_L8, D3DPOOL_DEFAULT, &texture, nullptr), D3D_OK);
    ID3DXLine *line = nullptr;
    ASSERT_EQ(D3DXCreateLine(device, &line), D3D_OK);
    ASSERT_EQ(line->SetWidth(2), D3D_OK);
    // The refused width must not replace the 2 set before: the rows and columns counted below
    // still expect a line two pixels wide.
    EXPECT_EQ(line->SetWidth(NAN), D3DERR_INVALIDCALL);
    IDirect3DSurface9 *back = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The target is set by hand because BeginOn would also begin a scene, and this test needs the
    // device outside one.
    device->SetRenderTarget(0, back);
    device->SetTexture(0, texture);
    // This cull mode and the texture set above are there to be found again after the draw.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Outside a scene: the line opens and ends one of its own.
    const D3DXVECTOR2 points[] = {{10, 20}, {50, 20}, {50, 40}};
    ASSERT_EQ(line->Draw(points, 3, 0xFF00FF00), D3D_OK);
    ASSERT_EQ(chain->Present(nullptr, nullptr, 0, nullptr, 0), D3D_OK);
    // A width of 2 centred on y = 20 reaches from 19 to 21, which covers rows 19 and 20. Two or
    // more rows on either side are checked to be black, and x = 30 lies halfway along the segment,
    // far from its ends.
    for (int y = 17; y <= 22; ++y)
        EXPECT_EQ(At(window, 30, y).g, y == 19 || y == 20 ? 255 : 0) << "row " << y;
    // The second segment runs down x = 50, so by the same reckoning columns 49 and 50 are lit. Row
    // 30 is halfway between its ends at 20 and 40.
    for (int x = 47; x <= 52; ++x)
        EXPECT_EQ(At(window, x, 30).g, x == 49 || x == 50 ? 255 : 0) << "column " << x;
    IDirect3DTexture9 *stage = nullptr;
    device->GetTexture(0, &stage);
    EXPECT_EQ(stage, texture) << "the stage is put back";
    // GetTexture added a reference to the texture it returned, and this gives it back.
    stage->Release();
    winshim::DWORD cull = 0;
    device->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, D3DCULL_CW);
    // Beginning a scene fails while another is open, so success here shows that the line closed
    // its own.
    EXPECT_EQ(device->BeginScene(), D3D_OK) << "no scene left open";
    device->EndScene();
    line->Release();
    back->Release();
    texture->Release();
    chain->Release();
    device->Release();
}

// Reads four bytes, lowest first, without a bounds check: at + 3 must lie inside b, which the
// file-size assertion ensures for the callers below. The top byte is widened before the shift
// because 128 or more shifted by 24 does not fit a signed int.
uint32_t Le32(const std::vector<uint8_t> &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The target is red on the left and blue on the right, so swapped channels or a mirrored picture
// would show. The BMP is checked byte by byte, the JPG after decoding and with a tolerance.
TEST_F(D3DXTest, SavesTexturesAsBmpAndJpg)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 32, 32}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DTexture9 *target = nullptr;
    ASSERT_EQ(device->CreateTexture(30, 10, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9 *level = nullptr;
    target->GetSurfaceLevel(0, &level);
    device->SetRenderTarget(0, level);
    const winshim::RECT left{0, 0, 15, 10};
    // The whole target turns blue first, then its left 15 columns red. In the other order the full
    // clear would wipe out the red half.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0);
    device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0);

    TempFolder folder;
    const std::string bmp = folder.File("capture.bmp"), jpg = folder.File("capture.jpg");
    ASSERT_EQ(D3DXSaveTextureToFileA(bmp.c_str(), D3DXIFF_BMP, target, nullptr), D3D_OK);
    const std::vector<uint8_t> file = ReadAll(bmp);
    const size_t row = 92; // 30 x 3 bytes, padded to 4
    // A BMP starts with a 14-byte file header and a 40-byte info header, so the pixels begin at
    // byte 54 and the file has 54 + 92 x 10 = 974 bytes. The reads below rely on this size, hence
    // ASSERT.
    ASSERT_EQ(file.size(), 54 + row * 10);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // In the BMP headers the width stands at byte 18, the height at 22 and the bits per pixel at
    // 28.
    EXPECT_EQ(Le32(file, 18), 30u);
    EXPECT_EQ(Le32(file, 22), 10u);
    EXPECT_EQ(file[28], 24);
    // Bottom-up rows of blue, green, red.
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 57), (std::vector<uint8_t>{0, 0, 255}));
    // The last pixel of the last stored row: 54 + 9 x 92 + 29 x 3 = 969. Its three bytes end at
    // 972, and the row's two padding bytes complete the 974.
    const size_t right = 54 + 9 * row + 29 * 3;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + right, file.begin() + right + 3), (std::vector<uint8_t>{255, 0, 0}));

    ASSERT_EQ(D3DXSaveTextureToFileA(jpg.c_str(), D3DXIFF_JPG, target, nullptr), D3D_OK);
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = DecodeJpeg(jpg, &w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 10);
    ASSERT_FALSE(rgb.empty());
    // The pixel at x = 3, y = 5, which starts at byte (5 x 30 + 3) x 3 = 459. It lies well inside
    // the red half, and the tolerance of 12 allows for JPEG's loss.
    EXPECT_TRUE(Near(Rgb{rgb[(5 * 30 + 3) * 3], rgb[(5 * 30 + 3) * 3 + 1], rgb[(5 * 30 + 3) * 3 + 2]},
                     Rgb{255, 0, 0}, 12));

    // The folder in this path does not exist. Saving must fail without creating it, which the
    // access check confirms.
    const std::string nowhere = folder.File("missing/capture.bmp");
    EXPECT_EQ(D3DXSaveTextureToFileA(nowhere.c_str(), D3DXIFF_BMP, target, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(access(nowhere.c_str(), F_OK), -1);
    EXPECT_EQ(D3DXSaveTextureToFileA(folder.File("capture.png").c_str(), D3DXIFF_PNG, target, nullptr),
              D3DERR_INVALIDCALL);
    level->Release();
    target->Release();
    device->Release();
}

// p x M for a point (w = 1).
std::vector<float> Transform(const D3DXMATRIX &m, float x, float y, float z)
{
    std::vector<float> out(4);
    // The point is a row vector: column c of the matrix yields component c, and row 3 adds the
    // translation. The result is not divided by w, so the perspective checks below divide by p[3]
    // themselves.
    for (int c = 0; c < 4; ++c)
        out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    return out;
}

TEST(D3DXMatrices, LookAtAndPerspectiveAreLeftHanded)
{
    D3DXMATRIX view;
    // The eye stands 2 units before the origin and looks along +z, so the origin must come out at
    // depth 2.
    const D3DXVECTOR3 eye{0, 0, -2}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    std::vector<float> p = Transform(view, 0, 0, 0);
    EXPECT_NEAR(p[2], 2, 1e-6) << "the target lies ahead, at +z";
    p = Transform(view, 1, 0, 0);
    EXPECT_NEAR(p[0], 1, 1e-6) << "+x stays to the right";

    D3DXMATRIX projection;
    // Half of the 90-degree field is 45 degrees, whose cotangent 1 scales y, and the aspect ratio
    // 2 halves that for x. Depth is scaled by 10 / (10 - 1) with an offset of -10/9: z = 1 gives
    // 0, and z = 10 gives 10, which divided by w = 10 is 1.
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 2.0f, 1.0f, 10.0f);
    p = Transform(projection, 0, 0, 1);
    EXPECT_NEAR(p[2] / p[3], 0, 1e-6) << "the near plane at depth 0";
    p = Transform(projection, 0, 0, 10);
    EXPECT_NEAR(p[2] / p[3], 1, 1e-6) << "the far plane at depth 1";
    p = Transform(projection, 1, 1, 1);
    EXPECT_NEAR(p[0] / p[3], 0.5, 1e-6) << "x scaled by the aspect ratio";
    EXPECT_NEAR(p[1] / p[3], 1, 1e-6) << "90 degrees: y at the edge";
}

} // namespace
