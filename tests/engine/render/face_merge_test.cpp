// Joining coplanar quads into polygons: the joined triangles cover exactly the quads, face the same way,
// leave no corner of one triangle on the middle of another's edge, and are fewer where quads line up.
#include "engine/render/face_merge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace engine;

namespace {

using Cell = std::pair<int, int>;  // (x, z) of a unit square at height 0, facing up

QuadFace top(Cell c, uint32_t group = 0) {
    const float x = static_cast<float>(c.first), z = static_cast<float>(c.second), h = 0.5f;
    // The cube's top face: clockwise seen from above.
    return {{{x - h, 0, z - h}, {x - h, 0, z + h}, {x + h, 0, z + h}, {x + h, 0, z - h}}, {0, 1, 0}, group};
}

std::vector<QuadFace> tops(const std::vector<Cell>& cells) {
    std::vector<QuadFace> faces;
    for (Cell c : cells) faces.push_back(top(c));
    return faces;
}

struct Tri {
    Vector3 p[3];
    uint32_t face;
};

std::vector<Tri> triangles(const FaceMerger& m) {
    std::vector<Tri> out;
    const auto& v = m.vertices();
    for (size_t i = 0; i + 2 < m.indices().size(); i += 3) {
        const auto& a = v[m.indices()[i]];
        out.push_back({{a.position, v[m.indices()[i + 1]].position, v[m.indices()[i + 2]].position}, a.face});
    }
    return out;
}

// No triangle corner lies inside another triangle's edge (a T-junction, where pixels can crack open).
void expectWatertight(const std::vector<Tri>& tris, const std::string& what) {
    std::set<std::tuple<float, float, float>> corners;
    for (const Tri& t : tris)
        for (const Vector3& p : t.p) corners.insert({p.x, p.y, p.z});
    for (const Tri& t : tris) {
        for (int e = 0; e < 3; ++e) {
            const Vector3 a = t.p[e], b = t.p[(e + 1) % 3];
            for (const auto& [x, y, z] : corners) {
                const Vector3 p{x, y, z};
                if (p == a || p == b) continue;
                const Vector3 ab = b - a, ap = p - a;
                const float along = dot(ap, ab) / ab.sqrLength();
                if (along <= 0 || along >= 1) continue;
                ASSERT_GT(cross(ab, ap).length(), 1e-4f)
                    << what << ": corner (" << x << ", " << y << ", " << z << ") lies on an edge";
            }
        }
    }
}

// Every point of the cells is covered once, nothing outside them is, and each triangle faces up.
void expectCovers(const std::vector<Tri>& tris, const std::vector<Cell>& cells, const std::string& what) {
    std::set<Cell> full(cells.begin(), cells.end());
    int minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    for (Cell c : cells) {
        minX = std::min(minX, c.first), maxX = std::max(maxX, c.first);
        minZ = std::min(minZ, c.second), maxZ = std::max(maxZ, c.second);
    }
    double area = 0;
    for (const Tri& t : tris) {
        const Vector3 n = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
        ASSERT_GT(n.y, 1e-6f) << what << ": a triangle faces down or is degenerate";
        area += 0.5 * n.y;
    }
    EXPECT_NEAR(area, static_cast<double>(full.size()), 1e-3) << what;
    auto inside = [](const Tri& t, float x, float z) {
        for (int e = 0; e < 3; ++e) {
            const Vector3 a = t.p[e], b = t.p[(e + 1) % 3];
            // Clockwise in (x, z) (so that cross(b - a, c - a) points up): inside is to the right.
            if ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x) >= 0) return false;
        }
        return true;
    };
    // Points off every line through two half-integer corners, so none lies on a triangle's edge.
    const std::pair<float, float> offsets[] = {
        {0.113f, 0.229f}, {-0.317f, 0.071f}, {0.271f, -0.193f}, {-0.401f, -0.433f}, {0.467f, 0.011f}};
    for (int cx = minX - 1; cx <= maxX + 1; ++cx)
        for (int cz = minZ - 1; cz <= maxZ + 1; ++cz)
            for (auto [dx, dz] : offsets) {
                int hits = 0;
                for (const Tri& t : tris) hits += inside(t, cx + dx, cz + dz);
                ASSERT_EQ(hits, full.count({cx, cz}) ? 1 : 0)
                    << what << ": point (" << cx + dx << ", " << cz + dz << ")";
            }
}

std::vector<Cell> staircase(int tiles, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Cell> cells{{0, 0}};
    for (int i = 1; i < tiles; ++i) {
        Cell c = cells.back();
        if (rng() % 2)
            --c.first;
        else
            ++c.second;
        cells.push_back(c);
    }
    return cells;
}

TEST(FaceMergeTest, JoinsQuadsIntoFewerTrianglesCoveringTheSameSurface) {
    std::vector<Cell> ring;
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 3; ++z)
            if (x != 1 || z != 1) ring.push_back({x, z});
    // Two squares meeting at one corner only, joined through a detour (a pinched outline with a hole).
    const std::vector<Cell> pinched{{0, 0}, {-1, 0}, {-1, 1}, {-1, 2}, {0, 2}, {1, 2}, {1, 1}};
    std::vector<Cell> longRow;
    for (int x = 0; x < 200; ++x) longRow.push_back({x, 0});
    auto polygonsFor = [](size_t quads) {
        return (quads + FaceMerger::kMaxQuadsPerPolygon - 1) / FaceMerger::kMaxQuadsPerPolygon;
    };
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        size_t triangles;  // 0: fewer than two per quad
        size_t polygons;
    };
    const Case cases[] = {
        {"row of four", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 2, 1},
        {"L", {{0, 0}, {1, 0}, {1, 1}}, 4, 1},
        {"square of four", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2, 1},
        {"single", {{5, 5}}, 2, 0},
        {"apart", {{0, 0}, {2, 0}}, 4, 0},
        {"ring with a hole (kept as quads)", ring, 16, 0},
        {"pinched (kept as quads)", pinched, 14, 0},
        {"long row (several polygons)", longRow, 0, polygonsFor(200)},
        {"staircase", staircase(60, 1), 0, polygonsFor(60)},
        {"staircase 2", staircase(60, 2), 0, polygonsFor(60)},
    };
    FaceMerger merger;
    for (const Case& c : cases) {
        merger.merge(tops(c.cells));
        const auto tris = triangles(merger);
        expectCovers(tris, c.cells, c.name);
        expectWatertight(tris, c.name);
        if (c.triangles)
            EXPECT_EQ(tris.size(), c.triangles) << c.name;
        else
            EXPECT_LT(tris.size(), c.cells.size()) << c.name;  // the staircases: one per turn or so
        EXPECT_EQ(merger.polygons(), c.polygons) << c.name;
    }
}

TEST(FaceMergeTest, RandomCellSetsStayCoveredAndWatertight) {
    std::mt19937 rng(42);
    FaceMerger merger;
    for (int round = 0; round < 60; ++round) {
        std::vector<Cell> cells;
        for (int x = 0; x < 7; ++x)
            for (int z = 0; z < 7; ++z)
                if (rng() % 3) cells.push_back({x, z});
        merger.merge(tops(cells));
        const auto tris = triangles(merger);
        const std::string what = "round " + std::to_string(round);
        expectCovers(tris, cells, what);
        expectWatertight(tris, what);
    }
}

TEST(FaceMergeTest, GroupsPlanesAndPinnedPointsAreKept) {
    FaceMerger merger;
    // Alternating groups never join.
    std::vector<QuadFace> faces;
    for (int x = 0; x < 4; ++x) faces.push_back(top({x, 0}, x % 2));
    merger.merge(faces);
    EXPECT_EQ(merger.indices().size(), 4u * 6);
    EXPECT_EQ(merger.polygons(), 0u);

    // Quads facing apart share an edge but not a plane.
    QuadFace flipped = top({1, 0});
    std::swap(flipped.corner[0], flipped.corner[3]);
    std::swap(flipped.corner[1], flipped.corner[2]);
    flipped.normal = {0, -1, 0};
    merger.merge(std::vector<QuadFace>{top({0, 0}), flipped});
    EXPECT_EQ(merger.polygons(), 0u);

    // A corner of some other triangle on a joined edge stays a vertex.
    merger.merge(tops({{0, 0}, {1, 0}, {2, 0}}), std::vector<Vector3>{{0.5f, 0, 0.5f}});
    bool kept = false;
    for (const auto& v : merger.vertices()) kept |= v.position == Vector3{0.5f, 0, 0.5f};
    EXPECT_TRUE(kept);
    EXPECT_EQ(merger.indices().size(), 3u * 3);
    EXPECT_EQ(merger.polygons(), 1u);
}

// The visible faces of a staircase of boxes: tops and the two lit sides join in their planes, and the
// creases between planes stay watertight.
TEST(FaceMergeTest, BoxStaircaseFacesJoinAcrossTheirPlanesWithoutCracks) {
    const auto cells = staircase(80, 7);
    std::set<Cell> full(cells.begin(), cells.end());
    std::vector<QuadFace> faces;
    for (Cell c : cells) {
        const float x = static_cast<float>(c.first), z = static_cast<float>(c.second), h = 0.5f;
        faces.push_back(top(c));
        // -z side (clockwise seen from -z) and +x side, where no neighbour covers them.
        if (!full.count({c.first, c.second - 1}))
            faces.push_back(
                {{{x - h, -1, z - h}, {x - h, 0, z - h}, {x + h, 0, z - h}, {x + h, -1, z - h}}, {0, 0, -1}});
        if (!full.count({c.first + 1, c.second}))
            faces.push_back(
                {{{x + h, -1, z - h}, {x + h, 0, z - h}, {x + h, 0, z + h}, {x + h, -1, z + h}}, {1, 0, 0}});
    }
    const size_t quads = faces.size();
    FaceMerger merger;
    merger.merge(faces);
    const auto tris = triangles(merger);
    expectWatertight(tris, "staircase of boxes");
    EXPECT_LT(tris.size(), quads * 6 / 5);  // under two thirds of two triangles per quad
    double area = 0;
    for (const Tri& t : tris) area += 0.5 * cross(t.p[1] - t.p[0], t.p[2] - t.p[0]).length();
    EXPECT_NEAR(area, static_cast<double>(quads), 1e-3);
}

}  // namespace
