#pragma once
// Joins quads that lie side by side in one plane into larger polygons. A software rasteriser pays for every
// triangle it sets up; the top of a path of boxes is one surface, and so is each straight run of its sides,
// so drawing them as a few polygons instead of two triangles per box face spares most of that work.
//
// The joined surface covers exactly what its quads covered and stays watertight: a polygon keeps every
// corner where it turns, and also every point on its edges that any other drawn triangle has as a corner
// (a triangle edge passing through another's corner leaves hairline cracks), so neighbouring planes that
// are joined too drop their shared straight points together. What cannot be joined safely (a polygon with
// a hole, two quads touching only at a corner, quads that overlap) is given back as it came.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct QuadFace {
    Vector3 corner[4];   // clockwise seen from the front; edges run corner[i] -> corner[i + 1]
    Vector3 normal;      // facing out of the front (any length)
    uint32_t group = 0;  // quads join only within one group (the device: one tint)
};

class FaceMerger {
  public:
    struct Vertex {
        Vector3 position;
        uint32_t face;  // the quad whose normal and group it carries
    };

    // At most this many quads go into one polygon, which bounds the cost of cutting it into triangles.
    static constexpr size_t kMaxQuadsPerPolygon = 32;

    // Joins the quads. pinned: corners of other triangles drawn beside them (they stay vertices wherever
    // they lie on a joined polygon's edge).
    void merge(std::span<const QuadFace> faces, std::span<const Vector3> pinned = {});

    // The result: triangles clockwise seen from the front, as the quads were.
    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    // How many polygons of two or more quads were made, for tests and statistics.
    size_t polygons() const { return polygons_; }

  private:
    uint32_t intern(Vector3 p);
    int64_t findVertex(Vector3 p) const;
    int64_t findEdge(uint64_t key) const;
    uint32_t root(uint32_t f);
    bool traceBoundary(std::span<const uint32_t> members, std::vector<uint32_t>& loop);
    bool triangulate(const std::vector<uint32_t>& loop, uint32_t face, std::span<const QuadFace> faces);
    void emitQuad(uint32_t f);

    // Corner positions, interned (open-addressed table of vertex ids by position).
    std::vector<Vector3> positions_;
    std::vector<int32_t> vertexSlots_;
    std::vector<uint32_t> faceCorners_;  // four vertex ids per quad
    // Directed edges of the quads (open-addressed: key from << 32 | to, and the quad).
    std::vector<std::pair<uint64_t, uint32_t>> edgeSlots_;
    std::vector<uint8_t> unjoinable_;
    std::vector<uint32_t> neighbour_;  // per quad edge: the quad of its group and plane across it, if any
    std::vector<uint32_t> parent_, size_;
    std::vector<uint8_t> pinned_;
    std::vector<uint32_t> next_;  // per vertex: the next vertex along the boundary being traced
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    size_t polygons_ = 0;
    // Scratch space of merge(), kept between calls.
    std::vector<uint32_t> start_, members_, fill_, loopStart_, loops_, outline_, roots_, starts_;
    std::vector<uint8_t> joined_;
    std::vector<float> xs_, ys_;
    std::vector<uint32_t> prev_, nextInLoop_;
    std::vector<uint8_t> notConvex_;
};

}  // namespace engine
