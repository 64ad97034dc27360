/*
 * Stores triangle geometry and builds the stock shapes. Each setter of vertex data or indices
 * replaces a whole array and raises the mesh's revision, while bounds are kept apart: setBounds()
 * raises one process-wide epoch when the box really differs. The shapes gather vertices and
 * indices in a Builder, whose build() hands them to a new mesh through the same checked setters
 * and then computes the bounds. Front faces are clockwise in a left-handed world, for both normals
 * and shapes.
 */
#include "engine/render/mesh.h"

#include <cmath>
#include <stdexcept>

namespace engine {

// revision_ is not copied and starts at 1 again, since it counts the changes of this object only.
Mesh::Mesh(const Mesh& o)
    : Object(o),
      vertices_(o.vertices_),
      normals_(o.normals_),
      uvs_(o.uvs_),
      indices_(o.indices_),
      bounds_(o.bounds_),
      solidBox_(o.solidBox_) {}

namespace {
uint64_t g_boundsEpoch = 1;
bool same(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
}
}  // namespace

uint64_t Mesh::boundsEpoch() {
    return g_boundsEpoch;
}
void Mesh::noteBoundsChanged() {
    ++g_boundsEpoch;
}

// The comparison must come before the assignment. Setting an equal box leaves the epoch alone, so
// renderers' cached boxes are not refreshed for nothing.
void Mesh::setBounds(const Bounds& b) {
    if (!same(b, bounds_)) noteBoundsChanged();
    bounds_ = b;
}

void Mesh::setVertices(std::vector<Vector3> v) {
    vertices_ = std::move(v);
    solidBox_ = false;
    ++revision_;
}
void Mesh::setNormals(std::vector<Vector3> n) {
    normals_ = std::move(n);
    ++revision_;
}
void Mesh::setUVs(std::vector<Vector2> uv) {
    uvs_ = std::move(uv);
    ++revision_;
}

// Set the vertices first: indices are checked against the present count, so 4 vertices allow 0 to
// 3. Both checks run before anything is stored, and a throw leaves the mesh as it was.
void Mesh::setTriangles(std::vector<uint32_t> indices) {
    if (indices.size() % 3 != 0)
        throw std::invalid_argument("triangle index count " + std::to_string(indices.size()) +
                                    " is not a multiple of 3");
    for (uint32_t i : indices)
        if (i >= vertices_.size())
            throw std::invalid_argument("triangle index " + std::to_string(i) + " is out of range of " +
                                        std::to_string(vertices_.size()) + " vertices");
    indices_ = std::move(indices);
    solidBox_ = false;
    ++revision_;
}

void Mesh::clear() {
    solidBox_ = false;
    vertices_.clear();
    normals_.clear();
    uvs_.clear();
    indices_.clear();
    setBounds({});
    ++revision_;
}

void Mesh::recalculateBounds() {
    if (vertices_.empty()) {
        setBounds({});
        return;
    }
    // Starts from a real vertex, not from zero, or the box of a mesh away from the origin would
    // stretch to include it.
    Vector3 mn = vertices_[0], mx = vertices_[0];
    for (const Vector3& v : vertices_) {
        mn = {std::fmin(mn.x, v.x), std::fmin(mn.y, v.y), std::fmin(mn.z, v.z)};
        mx = {std::fmax(mx.x, v.x), std::fmax(mx.y, v.y), std::fmax(mx.z, v.z)};
    }
    setBounds(Bounds::minMax(mn, mx));
}

void Mesh::recalculateNormals() {
    std::vector<Vector3> n(vertices_.size());
    for (size_t t = 0; t + 2 < indices_.size(); t += 3) {
        uint32_t a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
        // Clockwise front faces in a left-handed world: (b - a) x (c - a) points out of the front.
        Vector3 face = cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        // The face vector is added unnormalized: its length is twice the triangle's area, which
        // gives the weighting. A right triangle with legs of 2 adds a vector of length 4, one with
        // legs of 1 a vector of length 1.
        n[a] += face;
        n[b] += face;
        n[c] += face;
    }
    for (auto& v : n) v = v.normalized();
    normals_ = std::move(n);
    ++revision_;
}

namespace {

// Collects flat-shaded or smooth geometry for the built-in shapes.
struct Builder {
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;

    uint32_t vertex(Vector3 p, Vector3 normal, Vector2 t) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(t);
        return static_cast<uint32_t>(v.size() - 1);
    }
    // A quad a-b-c-d, clockwise seen from its front.
    void quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
        uint32_t i0 = vertex(a, normal, {0, 0}), i1 = vertex(b, normal, {0, 1});
        uint32_t i2 = vertex(c, normal, {1, 1}), i3 = vertex(d, normal, {1, 0});
        idx.insert(idx.end(), {i0, i1, i2, i0, i2, i3});
    }
    // A flat triangle; its normal follows from the winding (clockwise from the front).
    void facet(Vector3 a, Vector3 b, Vector3 c) {
        Vector3 normal = cross(b - a, c - a).normalized();
        uint32_t i0 = vertex(a, normal, {0, 0}), i1 = vertex(b, normal, {0.5f, 1}),
                 i2 = vertex(c, normal, {1, 0});
        idx.insert(idx.end(), {i0, i1, i2});
    }
    // Vertices go in before triangles because setTriangles() checks against them. The arrays are
    // moved out, so a Builder builds one mesh.
    std::shared_ptr<Mesh> build(std::string name) {
        auto m = std::make_shared<Mesh>(std::move(name));
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setUVs(std::move(uv));
        m->setTriangles(std::move(idx));
        m->recalculateBounds();
        return m;
    }
};

}  // namespace

std::shared_ptr<Mesh> Mesh::cube() {
    Builder b;
    const float h = 0.5f;
    // Each face seen from outside, corners bottom-left, top-left, top-right, bottom-right (clockwise).
    b.quad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});  // front (-z)
    b.quad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1});       // back (+z)
    b.quad({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0});  // left (-x)
    b.quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});       // right (+x)
    b.quad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});       // top (+y)
    b.quad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0});  // bottom (-y)
    auto cube = b.build("Cube");
    // Set after build(), whose setters clear the flag.
    cube->solidBox_ = true;
    return cube;
}

std::shared_ptr<Mesh> Mesh::sphere(int segments, int rings) {
    // With a single ring, both pole rules below would apply to the same cells and leave no
    // triangle.
    if (segments < 3 || rings < 2)
        throw std::invalid_argument("a sphere needs at least 3 segments and 2 rings");
    Builder b;
    const float r = 0.5f;
    for (int j = 0; j <= rings; ++j) {
        float phi = kPi * j / rings;  // 0 at the top
        // The last column repeats the first at the same place but with u = 1, so the texture
        // closes without running backwards. The default 24 x 16 makes 25 x 17 = 425 vertices.
        for (int i = 0; i <= segments; ++i) {
            float theta = 2 * kPi * i / segments;
            Vector3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            b.vertex(n * r, n, {static_cast<float>(i) / segments, 1.0f - static_cast<float>(j) / rings});
        }
    }
    const uint32_t row = segments + 1;
    // At a pole one edge of each cell shrinks to a point, so the triangle on that edge has no area
    // and is left out: (a, a + 1, c) in the top row, (a + 1, c + 1, c) in the bottom one. The
    // default sphere keeps 720 triangles.
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            uint32_t a = j * row + i, c = (j + 1) * row + i;
            // Seen from outside, theta grows to the left, so (a, a+1, c+1) is clockwise.
            if (j != 0) b.idx.insert(b.idx.end(), {a, a + 1, c});
            if (j != rings - 1) b.idx.insert(b.idx.end(), {a + 1, c + 1, c});
        }
    return b.build("Sphere");
}

std::shared_ptr<Mesh> Mesh::plane(int cells) {
    if (cells < 1) throw std::invalid_argument("a plane needs at least one cell");
    Builder b;
    const float size = 10.0f, step = size / cells;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
            b.vertex({-5.0f + i * step, 0, -5.0f + j * step}, {0, 1, 0},
                     {static_cast<float>(i) / cells, static_cast<float>(j) / cells});
    const uint32_t row = cells + 1;
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            uint32_t a = j * row + i, c = (j + 1) * row + i;
            // c lies one step further along +z than a, so a, c, c + 1 runs clockwise seen from
            // above and faces +y.
            b.idx.insert(b.idx.end(), {a, c, c + 1, a, c + 1, a + 1});
        }
    return b.build("Plane");
}

std::shared_ptr<Mesh> Mesh::quad() {
    Builder b;
    b.quad({-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0, -1});
    return b.build("Quad");
}

std::shared_ptr<Mesh> Mesh::gem() {
    // A brilliant-like cut: a flat table on top, a crown ring, a girdle and a pointed pavilion below.
    Builder b;
    constexpr int kSides = 8;
    const float tableR = 0.25f, girdleR = 0.5f, tableY = 0.3f, girdleY = 0.1f, culetY = -0.5f;
    // turn is in steps of one side: 0.5 turns the table by 22.5 degrees, so each table corner sits
    // midway between two girdle corners.
    auto ring = [](float radius, float y, float turn) {
        std::vector<Vector3> p(kSides);
        for (int i = 0; i < kSides; ++i) {
            float a = 2 * kPi * (i + turn) / kSides;
            p[i] = {radius * std::cos(a), y, radius * std::sin(a)};
        }
        return p;
    };
    auto table = ring(tableR, tableY, 0.5f);
    auto girdle = ring(girdleR, girdleY, 0.0f);
    const Vector3 top{0, tableY, 0}, culet{0, culetY, 0};
    for (int i = 0; i < kSides; ++i) {
        // Wraps the last side to the first: i = 7 gives n = 0.
        int n = (i + 1) % kSides;
        // Angles grow anticlockwise seen from above (+y), which is clockwise seen from below.
        b.facet(top, table[n], table[i]);         // table
        b.facet(table[i], table[n], girdle[n]);   // crown, upper facet
        b.facet(table[i], girdle[n], girdle[i]);  // crown, lower facet
        b.facet(girdle[i], girdle[n], culet);     // pavilion
    }
    return b.build("Gem");
}

}  // namespace engine
