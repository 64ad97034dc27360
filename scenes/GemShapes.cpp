/*
 * Builds a flat-shaded mesh and a matching icon texture for each gem shape. gemMesh passes corner
 * points to a Solid triangle by triangle, and build() hands the collected arrays to a Mesh; the
 * cut stone comes ready-made from the engine instead. gemIcon takes a polygon from outline() and
 * counts the sample points of each texel that fall inside it. The two paths share no points, so a
 * change to a stone's proportions has to be repeated in its outline.
 */
#include "scenes/GemShapes.h"

#include <cmath>
#include <vector>

namespace scenes {

using engine::Vector2;
using engine::Vector3;

namespace {

// Faceted meshes of convex solids: each triangle is turned to face away from the centre.
struct Solid {
    // Entry i of v, n and uv describes the same vertex, so the three have to grow together.
    std::vector<Vector3> v, n;
    std::vector<Vector2> uv;
    std::vector<uint32_t> idx;

    // Takes the corners in either winding order. The centroid serves as the outward direction,
    // which holds only for a convex solid with the origin inside it: if the normal points against
    // it, swapping b and c reverses the winding and the normal is negated to match.
    void facet(Vector3 a, Vector3 b, Vector3 c) {
        Vector3 normal = engine::cross(b - a, c - a);
        if (engine::dot(normal, (a + b + c) * (1.0f / 3)) < 0) {
            std::swap(b, c);
            normal = normal * -1.0f;
        }
        normal = normal.normalized();
        for (Vector3 p : {a, b, c}) {
            // Triangles share no vertices, because each corner needs the normal of its own face
            // for hard edges. The index is the count before the push, so the second triangle gets
            // 3, 4 and 5.
            v.push_back(p);
            n.push_back(normal);
            uv.push_back({0.5f, 0.5f});
            idx.push_back(static_cast<uint32_t>(idx.size()));
        }
    }
    // Moves the arrays out, so call it once, after the last facet.
    std::shared_ptr<engine::Mesh> build(const char* name) {
        auto m = std::make_shared<engine::Mesh>(name);
        m->setVertices(std::move(v));
        m->setNormals(std::move(n));
        m->setUVs(std::move(uv));
        m->setTriangles(std::move(idx));
        m->recalculateBounds();
        return m;
    }
};

// turn is a fraction of the step between corners: with 4 sides, 0.5 turns the ring by 45 degrees,
// which lays the sides of the pyramid's base along x and z.
std::vector<Vector3> ring(int sides, float radius, float y, float turn = 0) {
    std::vector<Vector3> p(sides);
    for (int i = 0; i < sides; ++i) {
        float a = 2 * engine::kPi * (i + turn) / sides;
        p[i] = {radius * std::cos(a), y, radius * std::sin(a)};
    }
    return p;
}

// The outlines of the icons, as convex polygons in -0.5..0.5.
std::vector<Vector2> outline(GemShape shape) {
    switch (shape) {
        case GemShape::Cut:
            return {{-0.48f, 0.12f}, {-0.24f, 0.36f}, {0.24f, 0.36f}, {0.48f, 0.12f}, {0, -0.46f}};
        case GemShape::Diamond:
            return {{0, 0.48f}, {0.36f, 0}, {0, -0.48f}, {-0.36f, 0}};
        case GemShape::Cube:
            return {{-0.36f, -0.36f}, {-0.36f, 0.36f}, {0.36f, 0.36f}, {0.36f, -0.36f}};
        case GemShape::Coin: {
            std::vector<Vector2> p;
            for (int i = 0; i < 6; ++i) {
                float a = 2 * engine::kPi * i / 6;
                p.push_back({0.46f * std::cos(a), 0.46f * std::sin(a)});
            }
            return p;
        }
        case GemShape::Pyramid:
            return {{-0.46f, -0.38f}, {0, 0.44f}, {0.46f, -0.38f}};
    }
    return {};
}

// The sign of c tells on which side of an edge p lies. Inside a convex polygon it is the same for
// all edges, whichever way round they are listed: the coin runs anticlockwise, the other outlines
// clockwise. A point on an edge gives zero there, which sets neither flag, so it counts as inside.
bool inside(const std::vector<Vector2>& poly, Vector2 p) {
    bool positive = false, negative = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        Vector2 a = poly[i], b = poly[(i + 1) % poly.size()];
        float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        positive |= c > 0;
        negative |= c < 0;
    }
    return !(positive && negative);
}

}  // namespace

std::shared_ptr<engine::Mesh> gemMesh(GemShape shape) {
    Solid s;
    switch (shape) {
        case GemShape::Cut:
            return engine::Mesh::gem();
        case GemShape::Diamond: {
            const Vector3 top{0, 0.6f, 0}, bottom{0, -0.6f, 0};
            auto mid = ring(4, 0.42f, 0);
            for (int i = 0; i < 4; ++i) {
                s.facet(top, mid[i], mid[(i + 1) % 4]);
                s.facet(bottom, mid[i], mid[(i + 1) % 4]);
            }
            return s.build("GemDiamond");
        }
        case GemShape::Cube: {
            const float h = 0.36f;
            Vector3 c[8];
            // Bits 0, 1 and 2 of i pick the signs of x, y and z: corner 5 (binary 101) is (h, -h,
            // h).
            for (int i = 0; i < 8; ++i) c[i] = {i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h};
            // Corners go round the rim of each face, so cutting from the first to the third gives
            // two triangles that cover it. The direction does not matter, as facet() turns them
            // outward.
            const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
            for (const auto& f : faces) {
                s.facet(c[f[0]], c[f[1]], c[f[2]]);
                s.facet(c[f[0]], c[f[2]], c[f[3]]);
            }
            return s.build("GemCube");
        }
        case GemShape::Coin: {
            // Upright, so that its spin about the vertical shows its face and then its edge.
            const int sides = 6;
            std::vector<Vector3> front, back;
            for (int i = 0; i < sides; ++i) {
                float a = 2 * engine::kPi * i / sides;
                front.push_back({0.5f * std::cos(a), 0.5f * std::sin(a), 0.1f});
                back.push_back({0.5f * std::cos(a), 0.5f * std::sin(a), -0.1f});
            }
            const Vector3 cf{0, 0, 0.1f}, cb{0, 0, -0.1f};
            for (int i = 0; i < sides; ++i) {
                int j = (i + 1) % sides;
                s.facet(cf, front[i], front[j]);
                s.facet(cb, back[i], back[j]);
                s.facet(front[i], back[i], back[j]);
                s.facet(front[i], back[j], front[j]);
            }
            return s.build("GemCoin");
        }
        case GemShape::Pyramid: {
            const Vector3 apex{0, 0.55f, 0};
            auto base = ring(4, 0.55f, -0.4f, 0.5f);
            for (int i = 0; i < 4; ++i) s.facet(apex, base[i], base[(i + 1) % 4]);
            s.facet(base[0], base[1], base[2]);
            s.facet(base[0], base[2], base[3]);
            return s.build("GemPyramid");
        }
    }
    return engine::Mesh::gem();
}

std::shared_ptr<engine::Texture2D> gemIcon(GemShape shape, int size) {
    auto t = engine::Texture2D::create(size, size);
    const auto poly = outline(shape);
    constexpr int kSamples = 4;  // per side of a texel: smooth edges
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int in = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    Vector2 p{(x + (sx + 0.5f) / kSamples) / size - 0.5f,
                              (y + (sy + 0.5f) / kSamples) / size - 0.5f};
                    in += inside(poly, p) ? 1 : 0;
                }
            // Coverage becomes alpha: 4 of the 16 samples inside give 0.25.
            t->setPixel(x, y, {1, 1, 1, static_cast<float>(in) / (kSamples * kSamples)});
        }
    t->apply();
    return t;
}

}  // namespace scenes
