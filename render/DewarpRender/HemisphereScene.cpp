/*
 * Builds a textured unit-sphere mesh and a camera orbiting a target, and draws one hemisphere with
 * them on a Direct3D 9 device. Init has to accept the type first, because Bind makes the model
 * again from the stored type whenever the device changes. Bind then fills the buffers for the
 * region's crop and passes the region's shape to the camera; until it has succeeded once, Draw
 * finds no buffers and returns false. Draw copies the camera's three matrices and hands them to
 * the mesh. A change of device replaces the mesh but keeps the camera, so the viewing angles
 * survive it.
 */
#include "DewarpRender/HemisphereScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr float kPi = 3.14159265f;

// The camera's start: inside the sphere, a little above its centre and
// looking down into the bowl that holds the picture.
constexpr float kNear = 0.01f;
constexpr float kFar = 10.0f;
constexpr float kFieldOfView = kPi / 3;
constexpr float kStartPitch = 0.7f;
constexpr float kStartDistance = 0.5f;

struct MeshVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(MeshVertex) == CHemisphereMesh::kVertexBytes, "32 bytes a vertex");

// The flags fix the order in which Direct3D reads a vertex: position, normal, then one texture
// pair. The fields of MeshVertex have to stay in that order.
constexpr winshim::DWORD kMeshFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

float Clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

} // namespace

// A full turn of azimuth; each buffer spans half a turn of polar angle. The
// circle's edge lies a quarter turn from a pole, so the first buffer's
// lower half (rings 20 to 40: the equator down to the bottom pole) holds
// the whole circle, its edge on the equator and its centre at the bottom
// pole, seen from inside the way the camera saw it.
const float CHemisphereMesh::kP = kPi;
const float CHemisphereMesh::kQ = 2 * kPi;
const float CHemisphereMesh::kE = kPi / 2;

CHemisphereMesh::~CHemisphereMesh()
{
    ReleaseBuffers();
}

void CHemisphereMesh::ReleaseBuffers()
{
    for (IDirect3DVertexBuffer9 *&vb : m_vertices)
        if (vb) {
            vb->Release();
            vb = nullptr;
        }
    if (m_indices) {
        m_indices->Release();
        m_indices = nullptr;
    }
}

// Buffers that exist on the same device are kept and refilled on each call, so a changed crop
// needs no new ones. If one cannot be made, those already made stay and the next call makes only
// what is absent. Draw refuses to run until both vertex buffers and the index buffer exist.
bool CHemisphereMesh::Create(IDirect3DDevice9 *device, float left, float right, float top, float bottom)
{
    if (!device)
        return false;
    if (device != m_device) {
        ReleaseBuffers();
        m_device = device;
    }
    for (IDirect3DVertexBuffer9 *&vb : m_vertices)
        if (!vb && device->CreateVertexBuffer(kVertices * kVertexBytes, 0, kMeshFvf, D3DPOOL_DEFAULT, &vb, nullptr) !=
                       D3D_OK) {
            vb = nullptr;
            return false;
        }
    if (!m_indices &&
        device->CreateIndexBuffer(kIndices * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &m_indices, nullptr) != D3D_OK) {
        m_indices = nullptr;
        return false;
    }
    const float dTheta = kP / kStacks, dPhi = kQ / kSlices;
    void *data[2] = {};
    void *indexData = nullptr;
    if (m_vertices[0]->Lock(0, kVertices * kVertexBytes, &data[0], 0) != D3D_OK)
        return false;
    if (m_vertices[1]->Lock(0, kVertices * kVertexBytes, &data[1], 0) != D3D_OK) {
        m_vertices[0]->Unlock();
        return false;
    }
    if (m_indices->Lock(0, kIndices * 2, &indexData, 0) != D3D_OK) {
        m_vertices[0]->Unlock();
        m_vertices[1]->Unlock();
        return false;
    }
    auto *first = static_cast<MeshVertex *>(data[0]);
    auto *second = static_cast<MeshVertex *>(data[1]);
    auto *indices = static_cast<uint16_t *>(indexData);
    int k = 0, n = 0;
    for (int i = 0; i <= kStacks; ++i) {
        for (int j = 0; j <= kSlices; ++j, ++k) {
            const float phi = dPhi * j;
            const float theta1 = dTheta * i, theta2 = dTheta * i + kP;
            // The weight is the distance from the picture's centre as a share of the circle's
            // radius, linear in the polar angle. For the first buffer, ring 20 (the equator) gives
            // 1, ring 30 gives 0.5 and ring 40 (the bottom pole) gives 0. At ring 20 and column 10
            // the sine of phi is 1, so u1 is 1 and v1 is 0.5: the middle of the crop's right edge.
            const float w1 = 1 - std::fabs(theta1 - kE) / kE, w2 = 1 - std::fabs(theta2 - kE) / kE;
            const float s1[3] = {std::sin(phi) * std::sin(theta1), std::cos(theta1), std::cos(phi) * std::sin(theta1)};
            const float s2[3] = {std::sin(phi) * std::sin(theta2), std::cos(theta2), std::cos(phi) * std::sin(theta2)};
            const float u1 = Clamp01(std::sin(phi) * w1 * 0.5f + 0.5f), v1 = Clamp01(-std::cos(phi) * w1 * 0.5f + 0.5f);
            const float u2 = -std::sin(phi) * w2 * 0.5f + 0.5f, v2 = -std::cos(phi) * w2 * 0.5f + 0.5f;
            // On a unit sphere about the origin a point is its own normal, so the same three
            // numbers are stored twice.
            first[k] = MeshVertex{s1[0], s1[1], s1[2], s1[0], s1[1], s1[2], left + (right - left) * u1,
                                  top + (bottom - top) * v1};
            second[k] = MeshVertex{s2[0], s2[1], s2[2], s2[0], s2[1], s2[2], left + (right - left) * u2,
                                   top + (bottom - top) * v2};
            // The last ring has none below it and adds no indices. The rest form a single strip
            // without restarts: ring 0 ends with vertices 40 and 81, ring 1 begins with 41 and 82.
            // Vertices 81 and 41 are the last and first columns of one ring and lie at the same
            // point, so the two joining triangles have practically no area.
            if (i < kStacks) {
                indices[n++] = static_cast<uint16_t>(k);
                indices[n++] = static_cast<uint16_t>(k + kSlices + 1);
            }
        }
    }
    m_vertices[0]->Unlock();
    m_vertices[1]->Unlock();
    m_indices->Unlock();
    return true;
}

// Each part is the lower half of its buffer's rings (indices from 1640):
// for part 1 the hemisphere that holds the whole circle.
bool CHemisphereMesh::DrawPart(int part)
{
    const int which = part == 1 ? 0 : 1;
    const winshim::UINT start = kIndices / 2;
    // A strip of n indices makes n - 2 triangles, here 1638. Index 1640 is vertex 820, the first
    // of ring 20.
    const winshim::UINT triangles = kIndices / 2 - 2;
    return m_device->SetStreamSource(0, m_vertices[which], 0, kVertexBytes) == D3D_OK &&
           m_device->SetIndices(m_indices) == D3D_OK && m_device->SetFVF(kMeshFvf) == D3D_OK &&
           m_device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, kVertices, start, triangles) == D3D_OK;
}

// A null matrix or texture leaves the device's present one in force. Parts 1 and 2 draw one
// hemisphere, and another value draws both, part 2 first; if that fails, part 1 is not tried.
bool CHemisphereMesh::Draw(const D3DXMATRIX *world, const D3DXMATRIX *view, const D3DXMATRIX *projection,
                           const void *, IDirect3DTexture9 *texture, int part)
{
    if (!m_device || !m_vertices[0] || !m_vertices[1] || !m_indices)
        return false;
    if (world)
        m_device->SetTransform(D3DTS_WORLD, world);
    if (view)
        m_device->SetTransform(D3DTS_VIEW, view);
    if (projection)
        m_device->SetTransform(D3DTS_PROJECTION, projection);
    if (texture)
        m_device->SetTexture(0, texture);
    // The mesh is seen from inside, where the strips of the first buffer
    // turn the other way round than those of the second: no face is culled.
    winshim::DWORD cull = D3DCULL_CCW;
    // If the query fails, cull still holds Direct3D's default, and that is what gets put back
    // below, also after a failed draw.
    m_device->GetRenderState(D3DRS_CULLMODE, &cull);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const bool ok = part == 1 || part == 2 ? DrawPart(part) : DrawPart(2) && DrawPart(1);
    m_device->SetRenderState(D3DRS_CULLMODE, cull);
    return ok;
}

// --- the camera -------------------------------------------------------------------

CSceneCamera::CSceneCamera()
    : m_near(kNear), m_far(kFar), m_fov(kFieldOfView), m_orbit{kStartPitch, 0.0f, kStartDistance},
      m_eye{0, 0, -kStartDistance}
{
    D3DXMatrixIdentity(&m_world);
    Update();
}

bool CSceneCamera::SetOrbit(int which, float value)
{
    if (which < 1 || which > 3)
        return false;
    m_orbit[which - 1] = value;
    Update();
    return true;
}

bool CSceneCamera::Orbit(int which, float *value) const
{
    if (which < 1 || which > 3 || !value)
        return false;
    *value = m_orbit[which - 1];
    return true;
}

void CSceneCamera::SetAspect(float aspect)
{
    m_aspect = aspect;
    Update();
}

// With pitch 0.7, yaw 0 and distance 0.5 the eye lies at about (0, 0.32, -0.38) from the target.
// The up vector is the direction in which the eye moves as the pitch grows, so it stays at right
// angles to the line of sight. A fixed (0, 1, 0) would be parallel to that line when the camera
// looks straight down, and the view matrix would break.
void CSceneCamera::Update()
{
    const float pitch = m_orbit[0], yaw = m_orbit[1], distance = m_orbit[2];
    const float sa = std::sin(yaw), ca = std::cos(yaw), sb = std::sin(pitch), cb = std::cos(pitch);
    m_eye = D3DXVECTOR3{m_target.x + distance * sa * cb, m_target.y + distance * sb, m_target.z - distance * ca * cb};
    m_up = D3DXVECTOR3{-sa * sb, cb, ca * sb};
    D3DXMatrixPerspectiveFovLH(&m_projection, m_fov, m_aspect, m_near, m_far);
    D3DXMatrixLookAtLH(&m_view, &m_eye, &m_target, &m_up);
}

// --- the scene --------------------------------------------------------------------

CHemisphereScene::CHemisphereScene()
{
    D3DXMatrixIdentity(&m_world);
    D3DXMatrixIdentity(&m_view);
    D3DXMatrixIdentity(&m_projection);
}

CHemisphereScene::~CHemisphereScene()
{
    delete m_model;
    delete m_camera;
}

// The camera and the type stay. Zeroing the size makes the next Bind set the aspect again, and
// clearing the device makes it build a new model.
void CHemisphereScene::Reset()
{
    delete m_model;
    m_model = nullptr;
    m_device = nullptr;
    m_width = m_height = 0;
}

// A repeated call keeps the camera but replaces the mesh with one that has no buffers, so Bind has
// to run again before Draw.
bool CHemisphereScene::Init(int type)
{
    if (type != 9)
        return false;
    m_type = type;
    if (!m_camera)
        m_camera = new (std::nothrow) CSceneCamera();
    delete m_model;
    m_model = new (std::nothrow) CHemisphereMesh();
    if (!m_camera || !m_model) {
        Reset();
        return false;
    }
    return true;
}

bool CHemisphereScene::Bind(IDirect3DDevice9 *device, const SceneRegion *region)
{
    if (!device || !region || region->width == 0 || region->height == 0)
        return false;
    if (device != m_device) {
        Reset();
        if (!Init(m_type))
            return false;
        m_device = device;
    }
    if (!m_model || !m_model->Create(device, region->cropLeft, region->cropRight, region->cropTop,
                                     region->cropBottom))
        return false;
    // The aspect follows the region only when its size changes, so a value given through SetAspect
    // lasts until then. The zero check above keeps this division valid.
    if (region->width != m_width || region->height != m_height) {
        m_width = region->width;
        m_height = region->height;
        if (m_camera)
            m_camera->SetAspect(static_cast<float>(m_width) / static_cast<float>(m_height));
    }
    return true;
}

bool CHemisphereScene::Draw()
{
    if (!m_model || !m_camera)
        return false;
    m_world = m_camera->World();
    m_view = m_camera->View();
    m_projection = m_camera->Projection();
    // No texture is passed, so the mesh shows whatever the caller has set on texture stage 0.
    return m_model->Draw(&m_world, &m_view, &m_projection, nullptr, nullptr, 1);
}

bool CHemisphereScene::SetViewParam(int which, float value)
{
    return m_camera && m_camera->SetOrbit(which, value);
}

bool CHemisphereScene::GetViewParam(int which, float *value) const
{
    return m_camera && m_camera->Orbit(which, value);
}

void CHemisphereScene::SetAspect(float aspect)
{
    if (m_camera)
        m_camera->SetAspect(aspect);
}
