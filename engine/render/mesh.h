#pragma once
// Mesh: vertices, normals, texture coordinates and triangle indices, with bounds in the mesh's own space.
// Held by std::shared_ptr; renderers that share one mesh (and one material) are drawn in one instanced call.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

class Mesh : public Object {
  public:
    explicit Mesh(std::string name = "Mesh") : Object(std::move(name)) {}
    Mesh(const Mesh& other);  // a copy of the data, with no device copy yet

    const std::vector<Vector3>& vertices() const { return vertices_; }
    const std::vector<Vector3>& normals() const { return normals_; }
    const std::vector<Vector2>& uvs() const { return uvs_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    // Setting vertices does not touch the bounds: call recalculateBounds() (as after any edit of the data).
    void setVertices(std::vector<Vector3> v);
    void setNormals(std::vector<Vector3> n);
    void setUVs(std::vector<Vector2> uv);
    // Three indices per triangle, clockwise seen from the front. Throws std::invalid_argument when the
    // count is not a multiple of three or an index is out of range of the vertices.
    void setTriangles(std::vector<uint32_t> indices);
    void clear();

    // Bounds of the vertices in the mesh's own space; the empty box until computed.
    const Bounds& bounds() const { return bounds_; }
    void setBounds(const Bounds& b);
    void recalculateBounds();
    // Grows whenever the bounds of any mesh, or the mesh of any filter, change: renderers' cached world
    // boxes are refreshed then.
    static uint64_t boundsEpoch();
    static void noteBoundsChanged();
    // Smooth normals from the triangles (area-weighted); faceted meshes duplicate their vertices instead.
    void recalculateNormals();
    // The mesh is the closed box of its bounds (the built-in cube, until its vertices or triangles change):
    // whatever lies inside that box is hidden by it.
    bool isSolidBox() const { return solidBox_; }

    // Bumped on every change of the vertex data: the device re-uploads.
    uint64_t revision() const { return revision_; }

    struct DeviceData {
        virtual ~DeviceData() = default;
    };
    std::unique_ptr<DeviceData>& deviceData() const { return device_; }

    // Built-in shapes; each call makes a new mesh (share the result to share a batch).
    static std::shared_ptr<Mesh> cube();                                     // unit box centred on the origin
    static std::shared_ptr<Mesh> sphere(int segments = 24, int rings = 16);  // diameter 1
    static std::shared_ptr<Mesh> plane(int cells = 10);                      // 10 x 10 in x-z, facing +y
    static std::shared_ptr<Mesh> quad();  // 1 x 1 in x-y, facing -z (towards a camera at -z)
    static std::shared_ptr<Mesh> gem();   // faceted cut stone, about 1 across, flat shaded

  private:
    std::vector<Vector3> vertices_, normals_;
    std::vector<Vector2> uvs_;
    std::vector<uint32_t> indices_;
    Bounds bounds_;
    bool solidBox_ = false;
    uint64_t revision_ = 1;
    mutable std::unique_ptr<DeviceData> device_;
};

}  // namespace engine
