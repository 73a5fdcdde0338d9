#pragma once
// Display mode 9: the fisheye picture on the inside of a hemisphere, seen
// by a camera orbiting a target.
#include "d3d9/d3dx9.h"

#include <cstdint>

// What the scene takes of its region: the crop and the client size.
struct SceneRegion {
    float cropLeft, cropRight, cropTop, cropBottom;
    uint32_t width, height;
};

class CSceneModel
{
public:
    virtual ~CSceneModel() = default;
    // Makes the buffers on the device (again, when it is another) and
    // fills them for the crop.
    virtual bool Create(IDirect3DDevice9 *device, float left, float right, float top, float bottom) = 0;
    virtual bool Draw(const D3DXMATRIX *world, const D3DXMATRIX *view, const D3DXMATRIX *projection,
                      const void *material, IDirect3DTexture9 *texture, int part) = 0;
};

class CHemisphereMesh final : public CSceneModel
{
public:
    static constexpr int kSlices = 40;
    static constexpr int kStacks = 40;
    static constexpr int kVertices = (kSlices + 1) * (kStacks + 1); // 1681
    static constexpr int kIndices = (kSlices + 1) * kStacks * 2;    // 3280
    static constexpr winshim::UINT kVertexBytes = 32;
    // The angles: a vertex buffer spans P of polar angle, Q of azimuth, and
    // the circle's edge lies at the polar angle E.
    static const float kP, kQ, kE;

    CHemisphereMesh() = default;
    ~CHemisphereMesh() override;
    bool Create(IDirect3DDevice9 *device, float left, float right, float top, float bottom) override;
    bool Draw(const D3DXMATRIX *world, const D3DXMATRIX *view, const D3DXMATRIX *projection, const void *material,
              IDirect3DTexture9 *texture, int part) override;

    IDirect3DVertexBuffer9 *VertexBuffer(int which) const { return m_vertices[which]; }

private:
    void ReleaseBuffers();
    bool DrawPart(int part);

    IDirect3DDevice9 *m_device = nullptr; // not referenced: the buffers hold it
    IDirect3DVertexBuffer9 *m_vertices[2] = {};
    IDirect3DIndexBuffer9 *m_indices = nullptr;
};

class CSceneCamera
{
public:
    CSceneCamera();
    // The orbit: 1 the pitch, 2 the yaw, 3 the distance of the eye from
    // the target. Setting one moves the eye.
    bool SetOrbit(int which, float value);
    bool Orbit(int which, float *value) const;
    void SetAspect(float aspect);
    float Aspect() const { return m_aspect; }
    const D3DXMATRIX &World() const { return m_world; }
    const D3DXMATRIX &View() const { return m_view; }
    const D3DXMATRIX &Projection() const { return m_projection; }
    const D3DXVECTOR3 &Eye() const { return m_eye; }

private:
    void Update();

    float m_near, m_far, m_fov, m_aspect = 1.0f;
    float m_orbit[3]; // pitch, yaw, distance
    D3DXVECTOR3 m_target{0, 0, 0}, m_eye, m_up{0, 1, 0};
    D3DXMATRIX m_view, m_projection, m_world;
};

class CHemisphereScene
{
public:
    CHemisphereScene();
    ~CHemisphereScene();
    CHemisphereScene(const CHemisphereScene &) = delete;
    CHemisphereScene &operator=(const CHemisphereScene &) = delete;

    // Only type 9 is a scene.
    bool Init(int type);
    bool Bind(IDirect3DDevice9 *device, const SceneRegion *region);
    bool Draw();
    // 1 the pitch, 2 the yaw, 3 the distance.
    bool SetViewParam(int which, float value);
    bool GetViewParam(int which, float *value) const;
    void SetAspect(float aspect);

    CSceneCamera *Camera() const { return m_camera; }
    CSceneModel *Model() const { return m_model; }

private:
    void Reset();

    CSceneModel *m_model = nullptr;
    CSceneCamera *m_camera = nullptr;
    int m_type = 0;
    D3DXMATRIX m_world, m_view, m_projection;
    IDirect3DDevice9 *m_device = nullptr; // the device the model's buffers belong to
    uint32_t m_width = 0, m_height = 0;
};
