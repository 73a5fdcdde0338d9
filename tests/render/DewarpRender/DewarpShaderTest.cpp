// The shader manager: which text serves which input and mode, every text
// compiling with the samplers and constants its mode is given, the
// compiler library found beside D3DX (and missing), shaders that survive a
// replaced device, released device resources, and the secure desktop.
#include "DewarpFixture.h"

#include "DewarpRender/DewarpShader.h"

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <set>

namespace {

using namespace dewarptest;
using renderpictures::Text;

using DewarpShaderTest = DewarpFixture;

// Tests how a region's shader is chosen, compiled, kept and recreated. The first two tests work on
// the shader texts alone: a table ties texture count, format and mode to a text number, and each
// text from 1 to 24 is compiled and its constant table searched. The fixture tests go through a
// port: a frame is put in, a region is shown, and the return values, window pixels and counted
// calls tell whether compiling and device creation took place. A device is recreated by the next
// frame put in, so the tests put in a frame before they expect a show to work again.
struct TextCase {
    int textureCount, format, mode;
    bool mode8;
    int text;
};

TEST(DewarpShaderTexts, EachInputAndModeHasItsText)
{
    // Each row is texture count, format, mode, the mode 8 flag and the expected text. The flag is
    // tried both ways for mode 3: with one texture it turns text 21 into 20, with three it turns
    // 19 into 18. Two textures give text 22 for both modes tried. The last three rows are formats
    // without a text, which give 0.
    const TextCase cases[] = {
        {1, 1, 1, false, 15}, {1, 1, 2, false, 17}, {1, 1, 3, true, 20},  {1, 1, 3, false, 21}, {1, 1, 4, false, 5},
        {1, 1, 8, false, 13}, {1, 1, 0, false, 3},  {1, 1, 9, false, 3},  {3, 1, 1, false, 14}, {3, 3, 2, false, 16},
        {3, 9, 3, true, 18},  {3, 3, 3, false, 19}, {3, 1, 5, false, 6},  {3, 3, 7, false, 10}, {3, 9, 9, false, 2},
        {3, 3, 0, false, 1},  {2, 2, 4, false, 22}, {2, 2, 0, false, 22}, {1, 14, 1, false, 23}, {1, 15, 6, false, 24},
        {1, 12, 0, false, 0}, {1, 4, 1, false, 0},  {1, 0, 0, false, 0},
    };
    for (const TextCase &c : cases)
        EXPECT_EQ(ShaderTextNumber(c.textureCount, c.format, c.mode, c.mode8), c.text)
            << "count " << c.textureCount << ", format " << c.format << ", mode " << c.mode;
    // 0 and 25 lie just outside the numbers 1 to 24 and give an empty text instead of reading past
    // the table.
    EXPECT_TRUE(ShaderText(0).empty());
    EXPECT_TRUE(ShaderText(25).empty());
}

// The constants a text must read: those its mode is given.
std::set<std::string> ConstantsOf(int text)
{
    const std::set<std::string> crop = {"fRX1", "fRX2", "fRY1", "fRY2"};
    std::set<std::string> out;
    if (text == 1 || text == 3)
        out = {"fCenterX", "fCenterY", "fHeightWidthRatio", "fXRadius"};
    else if (text >= 4 && text <= 11)
        out = {"fAngle", "fYRadius"};
    else if (text == 12 || text == 13)
        out = {"fCenterX", "fCenterY"};
    else if (text >= 14 && text <= 21)
        out = {"fHAngleCos", "fHAngleSin", "fVAngleCos", "fVAngleSin", "fZoom",
               "fXRadius",   "fYRadius",   "fCenterX",   "fCenterY"};
    // Texts 4 to 21 read the crop limits on top of their own constants, so text 12 needs six
    // names. Texts 2 and 22 to 24 get an empty set, and nothing is looked up for them.
    if (text >= 4 && text <= 21)
        out.insert(crop.begin(), crop.end());
    return out;
}

TEST(DewarpShaderTexts, EveryTextCompilesWithItsSamplersAndConstants)
{
    // The compiler library has to be loaded before the direct compile calls below.
    ASSERT_TRUE(CShaderLibrary::Instance().Load());
    for (int text = 1; text <= 24; ++text) {
        SCOPED_TRACE("text " + std::to_string(text));
        const std::string source = ShaderText(text);
        ID3DXBuffer *code = nullptr, *errors = nullptr;
        ID3DXConstantTable *table = nullptr;
        ASSERT_EQ(D3DXCompileShader(source.c_str(), static_cast<winshim::UINT>(source.size()), nullptr, nullptr,
                                    "ps_main", "ps_2_0", 1, &code, &errors, &table),
                  D3D_OK)
            << (errors ? static_cast<const char *>(errors->GetBufferPointer()) : "");
        // Samplers per text: 22 has two; the even texts up to 18, together with 1 and 19, have
        // three; the rest have one. So 18 and 19 both have three, while 20 and 24 are even but
        // above 18 and have one.
        const int samplers = text == 22 ? 2 : (text % 2 == 0 && text <= 18) || text == 1 || text == 19 ? 3 : 1;
        for (int i = 0; i < samplers; ++i) {
            const std::string name = "Samp" + std::to_string(i);
            D3DXHANDLE handle = table->GetConstantByName(nullptr, name.c_str());
            ASSERT_NE(handle, nullptr) << name;
            // The sampler's register must equal the number in its name, since textures are bound
            // by stage number: Samp1 on another register would read the wrong plane.
            EXPECT_EQ(table->GetSamplerIndex(handle), static_cast<winshim::UINT>(i));
        }
        for (const std::string &name : ConstantsOf(text))
            EXPECT_NE(table->GetConstantByName(nullptr, name.c_str()), nullptr) << name;
        table->Release();
        code->Release();
    }
}

TEST_F(DewarpShaderTest, WithoutTheCompilerNothingIsDrawnAndALaterDrawCompiles)
{
    // Once loaded, the compiler stays for the life of the process.
    Dl_info d3dx;
    ASSERT_NE(dladdr(reinterpret_cast<const void *>(&D3DXCompileShader), &d3dx), 0);
    std::string compiler = d3dx.dli_fname;
    compiler = compiler.substr(0, compiler.rfind('/') + 1) + "libd3dcompiler_43.so";
    // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle adds a
    // reference, which dlclose gives back.
    if (void *loaded = dlopen(compiler.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << "needs a process that has not loaded the compiler (ctest runs each test alone)";
    }
    winshim::testing::SetLibraryHidden("libd3dcompiler_43.so", true);
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(160, 120);
    // Mode 1 is used because drawing it needs a compiled shader.
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 1), 1);
    const std::vector<uint8_t> frame = RampI420(256, 256);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0);
    // The second try shows that a failed load leaves the port in a state where showing just fails
    // again.
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0);
    EXPECT_EQ(winshim::testing::ReadWindowPixels(window), std::vector<uint32_t>(160 * 120, 0u));
    EXPECT_EQ(Calls("D3DCompiler", "D3DCompile"), 0);

    winshim::testing::ShowAllLibraries();
    // No new frame is put in: the one accepted while the library was hidden is still there to
    // draw.
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    EXPECT_EQ(Calls("D3DCompiler", "D3DCompile"), 1);
    EXPECT_FALSE(Black(At(window, 80, 60)));
}

TEST_F(DewarpShaderTest, TheCompilersPathIsNeverLongerThanAPath)
{
    // The D3DX library under a path that leaves no room for the compiler's
    // longer name: the compiler is not looked for, nothing runs past the
    // buffer, and the real path works again.
    char real[PATH_MAX];
    ASSERT_GT(winshim::GetModuleFileNameFromAddress(reinterpret_cast<const void *>(&D3DXCompileShader), real,
                                                    sizeof real),
              0u);
    std::string path = real;
    const size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash);
    // Each added "/." leads to the same folder but makes the path two characters longer. With a
    // PATH_MAX of 4096 the loop stops at 4078 or 4079 characters; a slash and the 20 characters of
    // libd3dcompiler_43.so then make at least 4099, too long for the buffer.
    while (folder.size() + 1 + 14 < PATH_MAX - 3)
        folder += "/.";
    winshim::testing::SetModuleFileNameOverride(folder + path.substr(slash));
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(64, 48);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 1), 1);
    const std::vector<uint8_t> frame = RampI420(64, 64);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 64, 64), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0);
    winshim::testing::SetModuleFileNameOverride("");
    // The same port and frame now draw, so the failed search was not remembered.
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 1);
}

TEST_F(DewarpShaderTest, AReplacedDeviceGetsTheShaderBackWithoutASecondCompile)
{
    const DWR_HWND window = Window(160, 120);
    const std::vector<uint8_t> frame = RampI420(256, 256);
    const DWR_PORT port = ShownPort(3, 1, window, frame, 256, 256);
    ASSERT_NE(port, 0u);
    const Rgb before = At(window, 80, 60);
    EXPECT_EQ(Calls("D3DCompiler", "D3DCompile"), 1);
    EXPECT_EQ(Calls("Direct3D9", "CreatePixelShader"), 1);

    // While the device is lost, both the frame and the show are refused. Once it can be reset, the
    // next frame replaces it.
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::Lost);
    EXPECT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 0);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0);
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::NotReset);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 1);
    // The windows start afresh so that the pixel compared below comes from the new device and not
    // from the earlier draw.
    winshim::testing::ResetWindows();
    const DWR_HWND again = Window(160, 120);
    ASSERT_EQ(DWR_ShowRegion(port, 0, again), 1);
    // A tolerance of 0: the same code and frame must give exactly the same colour.
    EXPECT_TRUE(renderpictures::Near(At(again, 80, 60), before, 0)) << Text(At(again, 80, 60));
    EXPECT_EQ(Calls("D3DCompiler", "D3DCompile"), 1) << "kept compiled code";
    EXPECT_EQ(Calls("Direct3D9", "CreatePixelShader"), 2) << "made again on the new device";
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 2);
    EXPECT_EQ(d3d9::testing::LiveDevices(), 1) << "the old device is gone";
}

TEST_F(DewarpShaderTest, ReleasedDeviceResourcesComeBackWithTheNextFrame)
{
    const DWR_HWND window = Window(160, 120);
    const std::vector<uint8_t> frame = RampI420(256, 256);
    const DWR_PORT port = ShownPort(3, 0, window, frame, 256, 256);
    ASSERT_NE(port, 0u);
    const uint8_t one = 1;
    ASSERT_EQ(DWR_SetParam(port, DWR_PARAM_RELEASE_DEVICE, &one), 1);
    EXPECT_EQ(d3d9::testing::LiveDevices(), 0);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0) << "no device to draw with";
    // An unknown parameter number and a null value are both refused.
    EXPECT_EQ(DWR_SetParam(port, 7, &one), 0);
    EXPECT_EQ(DWR_SetParam(port, DWR_PARAM_RELEASE_DEVICE, nullptr), 0);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    // The ramp frame encodes each pixel's place in its colour, so the decoded colour tells which
    // picture point was drawn. 0.015 is just under 4 of the 256 pixels.
    const Point centre = DecodeI420(At(window, 80, 60));
    EXPECT_NEAR(centre.u, 0.5, 0.015);
    EXPECT_NEAR(centre.v, 0.5, 0.015);
}

TEST_F(DewarpShaderTest, TheSecureDesktopBlocksShowingAndTheNextFrameAfterItRecovers)
{
    // Set before the port gets its first frame, so no device exists when the frame arrives.
    winshim::testing::SetSecureDesktopActive(true);
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(160, 120);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    const std::vector<uint8_t> frame = RampI420(256, 256);
    EXPECT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 0);
    CDewarpRender *renderer = DewarpRendererForTests(port);
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->DeviceReady());
    // The renderer is also asked directly, so that its own refusal is tested and not just that of
    // the exported call.
    EXPECT_EQ(renderer->Show(0, window), 0);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0);
    winshim::testing::SetSecureDesktopActive(false);
    // The frame comes before the show because it is the frame that creates the device.
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 1);
}

} // namespace
