// The 24 pixel-shader texts (GLSL ES 1.00 for the shader-compiler
// stand-in), made of a picture part (three planes, two planes or one RGB
// texture) and a view part (the circle, a perspective view or a panorama).
//
// A view pixel (s, r) runs from 0 to 1 across and down the region. Views
// and panoramas find the point (u, v) of the fisheye picture they show as a
// fraction of the crop, and sample the textures at fRX1 + (fRX2 - fRX1) u,
// fRY1 + (fRY2 - fRY1) v; points outside the crop are black. The views
// follow the outline mappings exactly (so an outline lies where its view
// looks); the panoramas invert them.
#include "DewarpRender/DewarpShader.h"

namespace {

enum class Picture { ThreePlanes, TwoPlanes, OneTexture };
enum class View { Circle, Plain, Sub1, Sub2, Sub3, Pano4, Pano5, Pano6, Pano7, Pano8 };

const char kHead[] = "precision highp float;\n"
                     "varying vec2 TEXCOORD0;\n";

// YUV as text 1 converts it (BT.601, video range).
const char kThreePlanes[] = "uniform sampler2D Samp0;\n"
                            "uniform sampler2D Samp1;\n"
                            "uniform sampler2D Samp2;\n"
                            "vec3 Picture(vec2 t) {\n"
                            "    float y = 1.1643 * (texture2D(Samp0, t).r - 0.0625);\n"
                            "    float u = texture2D(Samp1, t).r - 0.5;\n"
                            "    float v = texture2D(Samp2, t).r - 0.5;\n"
                            "    return vec3(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u);\n"
                            "}\n";

// Luma, and the chroma pair of an A8L8 texture: u in luminance, v in alpha.
const char kTwoPlanes[] = "uniform sampler2D Samp0;\n"
                          "uniform sampler2D Samp1;\n"
                          "vec3 Picture(vec2 t) {\n"
                          "    float y = 1.1643 * (texture2D(Samp0, t).r - 0.0625);\n"
                          "    vec4 c = texture2D(Samp1, t);\n"
                          "    float u = c.r - 0.5;\n"
                          "    float v = c.a - 0.5;\n"
                          "    return vec3(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u);\n"
                          "}\n";

const char kOneTexture[] = "uniform sampler2D Samp0;\n"
                           "vec3 Picture(vec2 t) { return texture2D(Samp0, t).rgb; }\n";

// The output starts zeroed: alpha stays 0.
const char kCircle[] = "uniform float fCenterX;\n"
                       "uniform float fCenterY;\n"
                       "uniform float fHeightWidthRatio;\n"
                       "uniform float fXRadius;\n"
                       "@PICTURE@"
                       "void ps_main() {\n"
                       "    vec2 t = TEXCOORD0;\n"
                       "    vec3 c = Picture(t);\n"
                       "    if (fXRadius != 0.0) {\n"
                       "        vec2 p = vec2(t.x, t.y * fHeightWidthRatio + (1.0 - fHeightWidthRatio) * 0.5);\n"
                       "        if (distance(p, vec2(fCenterX, fCenterY)) >= fXRadius)\n"
                       "            c = vec3(0.0);\n"
                       "    }\n"
                       "    gl_FragColor = vec4(c, 0.0);\n"
                       "}\n";

const char kPlain[] = "@PICTURE@"
                      "void ps_main() { gl_FragColor = vec4(Picture(TEXCOORD0), 0.0); }\n";

// The point of the crop (u, v) through the crop; black outside it.
const char kCropSample[] = "uniform float fRX1;\n"
                           "uniform float fRX2;\n"
                           "uniform float fRY1;\n"
                           "uniform float fRY2;\n"
                           "@PICTURE@"
                           "vec2 Texture(vec2 uv) {\n"
                           "    return vec2(fRX1 + (fRX2 - fRX1) * uv.x, fRY1 + (fRY2 - fRY1) * uv.y);\n"
                           "}\n"
                           "bool Outside(vec2 uv) {\n"
                           "    return uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0;\n"
                           "}\n";

// Perspective views: the direction, the zoom, and the circle (an ellipse
// of the radii in the texture) outside which the picture is black.
const char kSubView[] = "uniform float fHAngleCos;\n"
                        "uniform float fHAngleSin;\n"
                        "uniform float fVAngleCos;\n"
                        "uniform float fVAngleSin;\n"
                        "uniform float fZoom;\n"
                        "uniform float fCenterX;\n"
                        "uniform float fCenterY;\n"
                        "uniform float fXRadius;\n"
                        "uniform float fYRadius;\n"
                        "@SAMPLE@"
                        "@MAP@"
                        "void ps_main() {\n"
                        "    vec2 uv = Map(TEXCOORD0);\n"
                        "    vec3 c = vec3(0.0);\n"
                        "    if (!Outside(uv)) {\n"
                        "        vec2 t = Texture(uv);\n"
                        "        vec2 d = (t - vec2(fCenterX, fCenterY)) / vec2(fXRadius, fYRadius);\n"
                        "        if (fXRadius == 0.0 || dot(d, d) <= 1.0)\n"
                        "            c = Picture(t);\n"
                        "    }\n"
                        "    gl_FragColor = vec4(c, 0.0);\n"
                        "}\n";

const char kMap1[] = "vec2 Map(vec2 p) {\n"
                     "    float b = p.x - 0.5, a = 0.5 - p.y;\n"
                     "    float D = a * fVAngleCos + fZoom * fVAngleSin;\n"
                     "    float C = fZoom * fVAngleCos - a * fVAngleSin;\n"
                     "    float n = sqrt(b * b + D * D + C * C);\n"
                     "    float X = 0.5 * b / n, Y = 0.5 * D / n;\n"
                     "    return vec2(X * fHAngleCos - Y * fHAngleSin + 0.5, 0.5 - (X * fHAngleSin + Y * fHAngleCos));\n"
                     "}\n";

const char kMap2[] = "vec2 Map(vec2 p) {\n"
                     "    float b = p.x - 0.5, a = p.y - 0.5;\n"
                     "    float D = a * fVAngleCos + fZoom * fVAngleSin;\n"
                     "    float C = fZoom * fVAngleCos - a * fVAngleSin;\n"
                     "    float n = sqrt(b * b + D * D + C * C);\n"
                     "    float X = 0.5 * b / n, Y = 0.5 * D / n;\n"
                     "    return vec2(X * fHAngleCos - Y * fHAngleSin + 0.5, X * fHAngleSin + Y * fHAngleCos + 0.5);\n"
                     "}\n";

const char kMap3[] = "vec2 Map(vec2 p) {\n"
                     "    float b = p.x - 0.5, a = p.y - 0.5;\n"
                     "    float D = a * fVAngleCos + fZoom * fVAngleSin;\n"
                     "    float C = fZoom * fVAngleCos - a * fVAngleSin;\n"
                     "    float E = b * fHAngleCos + C * fHAngleSin;\n"
                     "    float F = C * fHAngleCos - b * fHAngleSin;\n"
                     "    float n = sqrt(E * E + D * D + F * F);\n"
                     "    return vec2(0.5 * E / n + 0.5, 0.5 * D / n + 0.5);\n"
                     "}\n";

// Panoramas of modes 4 to 7: a column X (0..1 along the panorama) is the
// direction 1.57 + angle - 6.28 X, a height h (0 at the circle's edge) the
// distance from the centre that the outlines' h = (yr - rho) 2 / (0.4 rho
// + 0.73) gives.
const char kPanorama[] = "uniform float fAngle;\n"
                         "uniform float fYRadius;\n"
                         "@SAMPLE@"
                         "vec2 Panorama(float X, float h) {\n"
                         "    float phi = 1.57 + fAngle - 6.28 * X;\n"
                         "    float rho = (2.0 * fYRadius - 0.73 * h) / (2.0 + 0.4 * h);\n"
                         "    return vec2(0.5 + rho * cos(phi), 0.5 + rho * sin(phi));\n"
                         "}\n"
                         "// Modes 5 and 7: the panorama in two halves, the first above the second.\n"
                         "vec2 Halves(vec2 p) {\n"
                         "    float second = step(0.5, p.y);\n"
                         "    return vec2(p.x * 0.5 + 0.5 * second, (p.y - 0.5 * second) * 2.0);\n"
                         "}\n"
                         "@MAP@"
                         "void ps_main() {\n"
                         "    vec2 uv = Map(TEXCOORD0);\n"
                         "    gl_FragColor = vec4(Outside(uv) ? vec3(0.0) : Picture(Texture(uv)), 0.0);\n"
                         "}\n";

const char kMap4[] = "vec2 Map(vec2 p) { return Panorama(1.0 - p.x, p.y); }\n";
const char kMap5[] = "vec2 Map(vec2 p) { vec2 q = Halves(p); return Panorama(1.0 - q.x, q.y); }\n";
const char kMap6[] = "vec2 Map(vec2 p) { return Panorama(p.x, 1.0 - p.y); }\n";
const char kMap7[] = "vec2 Map(vec2 p) { vec2 q = Halves(p); return Panorama(q.x, 1.0 - q.y); }\n";

// Mode 8: rows of the circle stretched to the full width about its centre.
const char kPanorama8[] = "uniform float fCenterX;\n"
                          "uniform float fCenterY;\n"
                          "@SAMPLE@"
                          "vec2 Map(vec2 p) {\n"
                          "    float k = 0.25 - (p.y - fCenterY) * (p.y - fCenterY);\n"
                          "    if (k < 0.0)\n"
                          "        return vec2(-1.0);\n"
                          "    return vec2(fCenterX - (fCenterX - p.x) * sqrt(k) / 0.5, p.y);\n"
                          "}\n"
                          "void ps_main() {\n"
                          "    vec2 uv = Map(TEXCOORD0);\n"
                          "    gl_FragColor = vec4(Outside(uv) ? vec3(0.0) : Picture(Texture(uv)), 0.0);\n"
                          "}\n";

void Replace(std::string &text, const std::string &key, const std::string &value)
{
    const size_t at = text.find(key);
    if (at != std::string::npos)
        text.replace(at, key.size(), value);
}

std::string Compose(Picture picture, View view)
{
    const char *pictureText = picture == Picture::ThreePlanes ? kThreePlanes
                              : picture == Picture::TwoPlanes ? kTwoPlanes
                                                              : kOneTexture;
    std::string body;
    switch (view) {
    case View::Circle:
        body = kCircle;
        break;
    case View::Plain:
        body = kPlain;
        break;
    case View::Sub1:
    case View::Sub2:
    case View::Sub3:
        body = kSubView;
        Replace(body, "@MAP@", view == View::Sub1 ? kMap1 : view == View::Sub2 ? kMap2 : kMap3);
        break;
    case View::Pano8:
        body = kPanorama8;
        break;
    default:
        body = kPanorama;
        Replace(body, "@MAP@",
                view == View::Pano4   ? kMap4
                : view == View::Pano5 ? kMap5
                : view == View::Pano6 ? kMap6
                                      : kMap7);
        break;
    }
    Replace(body, "@SAMPLE@", kCropSample);
    Replace(body, "@PICTURE@", pictureText);
    return kHead + body;
}

struct TextEntry {
    Picture picture;
    View view;
};

// Texts 1 to 24. No rule tells the two variants of mode 3 apart (18 and
// 19, 20 and 21), and 23 and 24 are one text. Texts 22 to 24 serve every
// mode and show the whole picture: the renderer sets the circle's values
// only for mode 0.
const TextEntry kTexts[24] = {
    {Picture::ThreePlanes, View::Circle}, {Picture::ThreePlanes, View::Plain}, {Picture::OneTexture, View::Circle},
    {Picture::ThreePlanes, View::Pano4},  {Picture::OneTexture, View::Pano4},  {Picture::ThreePlanes, View::Pano5},
    {Picture::OneTexture, View::Pano5},   {Picture::ThreePlanes, View::Pano6}, {Picture::OneTexture, View::Pano6},
    {Picture::ThreePlanes, View::Pano7},  {Picture::OneTexture, View::Pano7},  {Picture::ThreePlanes, View::Pano8},
    {Picture::OneTexture, View::Pano8},   {Picture::ThreePlanes, View::Sub1},  {Picture::OneTexture, View::Sub1},
    {Picture::ThreePlanes, View::Sub2},   {Picture::OneTexture, View::Sub2},   {Picture::ThreePlanes, View::Sub3},
    {Picture::ThreePlanes, View::Sub3},   {Picture::OneTexture, View::Sub3},   {Picture::OneTexture, View::Sub3},
    {Picture::TwoPlanes, View::Plain},    {Picture::OneTexture, View::Plain},  {Picture::OneTexture, View::Plain},
};

} // namespace

int ShaderTextNumber(int textureCount, int format, int mode, bool mode8)
{
    if (textureCount == 1 && format == 1) {
        switch (mode) {
        case 1:
            return 15;
        case 2:
            return 17;
        case 3:
            return mode8 ? 20 : 21;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            return 5 + 2 * (mode - 4);
        default:
            return 3;
        }
    }
    switch (format) {
    case 1:
    case 3:
    case 9:
        switch (mode) {
        case 1:
            return 14;
        case 2:
            return 16;
        case 3:
            return mode8 ? 18 : 19;
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            return 4 + 2 * (mode - 4);
        case 9:
            return 2;
        default:
            return 1;
        }
    case 2:
        return 22;
    case 14:
        return 23;
    case 15:
        return 24;
    default:
        return 0;
    }
}

std::string ShaderText(int number)
{
    if (number < 1 || number > 24)
        return std::string();
    const TextEntry &e = kTexts[number - 1];
    return Compose(e.picture, e.view);
}
