#include "engine/render/face_merge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr uint64_t kNoEdge = ~0ull;
constexpr uint32_t kNone = ~0u;

size_t tableSize(size_t n) {
    size_t s = 16;
    while (s < 2 * n) s *= 2;
    return s;
}

uint64_t mix(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

// -0 and 0 are one point.
Vector3 canonical(Vector3 p) {
    return {p.x == 0 ? 0.0f : p.x, p.y == 0 ? 0.0f : p.y, p.z == 0 ? 0.0f : p.z};
}

uint64_t hashPosition(Vector3 p) {
    uint32_t b[3];
    std::memcpy(&b[0], &p.x, 4);
    std::memcpy(&b[1], &p.y, 4);
    std::memcpy(&b[2], &p.z, 4);
    return mix((uint64_t(b[0]) << 32 | b[1]) ^ mix(b[2]));
}

// The same direction (and so, for quads sharing an edge, the same plane).
bool parallel(Vector3 a, Vector3 b) {
    return dot(a, b) > 0 && cross(a, b).sqrLength() <= 1e-10f * a.sqrLength() * b.sqrLength();
}

float cross2(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

}  // namespace

uint32_t FaceMerger::intern(Vector3 p) {
    p = canonical(p);
    const size_t mask = vertexSlots_.size() - 1;
    for (size_t s = hashPosition(p) & mask;; s = (s + 1) & mask) {
        if (vertexSlots_[s] < 0) {
            vertexSlots_[s] = static_cast<int32_t>(positions_.size());
            positions_.push_back(p);
            return static_cast<uint32_t>(positions_.size() - 1);
        }
        if (positions_[static_cast<size_t>(vertexSlots_[s])] == p)
            return static_cast<uint32_t>(vertexSlots_[s]);
    }
}

int64_t FaceMerger::findVertex(Vector3 p) const {
    p = canonical(p);
    const size_t mask = vertexSlots_.size() - 1;
    for (size_t s = hashPosition(p) & mask;; s = (s + 1) & mask) {
        if (vertexSlots_[s] < 0) return -1;
        if (positions_[static_cast<size_t>(vertexSlots_[s])] == p) return vertexSlots_[s];
    }
}

int64_t FaceMerger::findEdge(uint64_t key) const {
    const size_t mask = edgeSlots_.size() - 1;
    for (size_t s = mix(key) & mask;; s = (s + 1) & mask) {
        if (edgeSlots_[s].first == key) return edgeSlots_[s].second;
        if (edgeSlots_[s].first == kNoEdge) return -1;
    }
}

uint32_t FaceMerger::root(uint32_t f) {
    while (parent_[f] != f) {
        parent_[f] = parent_[parent_[f]];
        f = parent_[f];
    }
    return f;
}

void FaceMerger::merge(std::span<const QuadFace> faces, std::span<const Vector3> pinned) {
    vertices_.clear();
    indices_.clear();
    polygons_ = 0;
    const size_t n = faces.size();
    if (n == 0) return;

    positions_.clear();
    vertexSlots_.assign(tableSize(4 * n), -1);
    faceCorners_.resize(4 * n);
    for (size_t f = 0; f < n; ++f)
        for (int k = 0; k < 4; ++k) faceCorners_[4 * f + k] = intern(faces[f].corner[k]);

    // Every directed edge once; a quad with a repeated corner or an edge another quad also has in the same
    // direction (the two overlap) stays on its own.
    edgeSlots_.assign(tableSize(4 * n), {kNoEdge, 0});
    unjoinable_.assign(n, 0);
    const size_t edgeMask = edgeSlots_.size() - 1;
    for (size_t f = 0; f < n; ++f) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t a = faceCorners_[4 * f + k], b = faceCorners_[4 * f + (k + 1) % 4];
            if (a == b) {
                unjoinable_[f] = 1;
                continue;
            }
            const uint64_t key = uint64_t(a) << 32 | b;
            size_t s = mix(key) & edgeMask;
            while (edgeSlots_[s].first != kNoEdge && edgeSlots_[s].first != key) s = (s + 1) & edgeMask;
            if (edgeSlots_[s].first == key) {
                unjoinable_[f] = 1;
                unjoinable_[edgeSlots_[s].second] = 1;
            } else {
                edgeSlots_[s] = {key, static_cast<uint32_t>(f)};
            }
        }
    }

    // Quads of one group and plane that share a whole edge (in opposite directions) join, up to the cap.
    parent_.resize(n);
    size_.assign(n, 1);
    for (uint32_t f = 0; f < n; ++f) parent_[f] = f;
    neighbour_.assign(4 * n, kNone);
    for (uint32_t f = 0; f < n; ++f) {
        if (unjoinable_[f]) continue;
        for (int k = 0; k < 4; ++k) {
            const uint32_t a = faceCorners_[4 * f + k], b = faceCorners_[4 * f + (k + 1) % 4];
            const int64_t found = findEdge(uint64_t(b) << 32 | a);
            if (found < 0) continue;
            const uint32_t g = static_cast<uint32_t>(found);
            if (g == f || unjoinable_[g] || faces[g].group != faces[f].group ||
                !parallel(faces[f].normal, faces[g].normal))
                continue;
            neighbour_[4 * f + k] = g;
            const uint32_t rf = root(f), rg = root(g);
            if (rf == rg || size_[rf] + size_[rg] > kMaxQuadsPerPolygon) continue;
            if (size_[rf] < size_[rg]) {
                parent_[rf] = rg;
                size_[rg] += size_[rf];
            } else {
                parent_[rg] = rf;
                size_[rf] += size_[rg];
            }
        }
    }

    // The quads of each polygon, grouped by their root (counting sort).
    auto& start = start_;
    auto& members = members_;
    start.assign(n + 1, 0);
    members.resize(n);
    for (uint32_t f = 0; f < n; ++f) ++start[root(f) + 1];
    for (size_t i = 0; i < n; ++i) start[i + 1] += start[i];
    {
        auto& fill = fill_;
        fill.assign(start.begin(), start.end() - 1);
        for (uint32_t f = 0; f < n; ++f) members[fill[root(f)]++] = f;
    }

    // Each polygon's outline, clockwise seen from the front; one without a single simple outline (a hole,
    // quads touching at a corner) is given back as its quads.
    next_.assign(positions_.size(), kNone);
    auto& loopStart = loopStart_;
    auto& loops = loops_;
    auto& joined = joined_;  // by root: drawn as one polygon
    auto& outline = outline_;
    loopStart.assign(n + 1, 0);
    loops.clear();
    joined.assign(n, 0);
    for (uint32_t r = 0; r < n; ++r) {
        loopStart[r] = static_cast<uint32_t>(loops.size());
        if (start[r + 1] - start[r] < 2) continue;
        if (!traceBoundary({members.data() + start[r], members.data() + start[r + 1]}, outline)) continue;
        joined[r] = 1;
        loops.insert(loops.end(), outline.begin(), outline.end());
    }
    loopStart[n] = static_cast<uint32_t>(loops.size());

    // Polygons come out in the order of their first quads, so that quads given nearest first stay roughly
    // so (what lies behind then fails the depth test before it is shaded).
    auto& roots = roots_;
    roots.clear();
    for (uint32_t r = 0; r < n; ++r)
        if (start[r + 1] > start[r]) roots.push_back(r);
    std::sort(roots.begin(), roots.end(),
              [&](uint32_t a, uint32_t b) { return members[start[a]] < members[start[b]]; });

    // Cutting a polygon into triangles can still fail on points that are almost in line; then it too is
    // given back as its quads, and the corners that must stay are worked out again.
    for (;;) {
        pinned_.assign(positions_.size(), 0);
        for (const Vector3& p : pinned)
            if (int64_t v = findVertex(p); v >= 0) pinned_[static_cast<size_t>(v)] = 1;
        for (uint32_t r = 0; r < n; ++r) {
            if (start[r + 1] == start[r]) continue;
            if (!joined[r]) {
                for (uint32_t i = start[r]; i < start[r + 1]; ++i)
                    for (int k = 0; k < 4; ++k) pinned_[faceCorners_[4 * members[i] + k]] = 1;
                continue;
            }
            const uint32_t* loop = loops.data() + loopStart[r];
            const uint32_t m = loopStart[r + 1] - loopStart[r];
            for (uint32_t i = 0; i < m; ++i) {
                const Vector3 p = positions_[loop[(i + m - 1) % m]], v = positions_[loop[i]],
                              q = positions_[loop[(i + 1) % m]];
                const Vector3 d1 = v - p, d2 = q - v;
                const bool straight =
                    dot(d1, d2) > 0 && cross(d1, d2).sqrLength() <= 1e-10f * d1.sqrLength() * d2.sqrLength();
                if (!straight) pinned_[loop[i]] = 1;
            }
        }

        vertices_.clear();
        indices_.clear();
        polygons_ = 0;
        bool failed = false;
        for (uint32_t r : roots) {
            if (failed) break;
            if (!joined[r]) {
                for (uint32_t i = start[r]; i < start[r + 1]; ++i) emitQuad(members[i]);
                continue;
            }
            outline.clear();
            for (uint32_t i = loopStart[r]; i < loopStart[r + 1]; ++i)
                if (pinned_[loops[i]]) outline.push_back(loops[i]);
            if (triangulate(outline, members[start[r]], faces)) {
                ++polygons_;
            } else {
                joined[r] = 0;
                failed = true;
            }
        }
        if (!failed) break;
    }
}

bool FaceMerger::traceBoundary(std::span<const uint32_t> members, std::vector<uint32_t>& loop) {
    loop.clear();
    auto& starts = starts_;  // the first corners of the outline's edges
    starts.clear();
    bool ok = true;
    const uint32_t self = root(members.front());
    for (uint32_t f : members) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t a = faceCorners_[4 * f + k], b = faceCorners_[4 * f + (k + 1) % 4];
            const uint32_t g = neighbour_[4 * f + k];
            if (g != kNone && root(g) == self) continue;  // inside the polygon
            if (next_[a] != kNone) ok = false;            // two outlines meet here
            next_[a] = b;
            starts.push_back(a);
        }
    }
    if (ok) {
        uint32_t v = starts.front();
        do {
            loop.push_back(v);
            v = next_[v];
            if (v == kNone || loop.size() > starts.size()) {
                ok = false;
                break;
            }
        } while (v != starts.front());
        if (loop.size() != starts.size()) ok = false;  // more than one outline: a hole
    }
    for (uint32_t a : starts) next_[a] = kNone;
    if (!ok) loop.clear();
    return ok;
}

bool FaceMerger::triangulate(const std::vector<uint32_t>& loop, uint32_t face,
                             std::span<const QuadFace> faces) {
    const size_t m = loop.size();
    if (m < 3) return false;
    // Plane coordinates along the quad's own edges (an affine frame keeps turns and insides as they are).
    const QuadFace& q = faces[face];
    const Vector3 across = q.corner[3] - q.corner[0], up = q.corner[1] - q.corner[0];
    auto& xs = xs_;
    auto& ys = ys_;
    xs.resize(m);
    ys.resize(m);
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (size_t i = 0; i < m; ++i) {
        const Vector3 p = positions_[loop[i]] - q.corner[0];
        xs[i] = dot(p, across) / across.sqrLength();
        ys[i] = dot(p, up) / up.sqrLength();
        minX = std::min(minX, xs[i]), maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]), maxY = std::max(maxY, ys[i]);
    }
    const float extent = std::max(maxX - minX, maxY - minY);
    const float eps = 1e-6f * extent * extent;
    double area = 0;
    for (size_t i = 0; i < m; ++i) {
        const size_t j = (i + 1) % m;
        area += double(xs[i]) * ys[j] - double(xs[j]) * ys[i];
    }
    if (!(area < 0)) return false;  // not clockwise: something is not as it seems

    auto& prev = prev_;
    auto& next = nextInLoop_;
    prev.resize(m);
    next.resize(m);
    for (size_t i = 0; i < m; ++i) {
        prev[i] = static_cast<uint32_t>((i + m - 1) % m);
        next[i] = static_cast<uint32_t>((i + 1) % m);
    }
    auto turn = [&](uint32_t a, uint32_t b, uint32_t c) {
        return cross2(xs[b] - xs[a], ys[b] - ys[a], xs[c] - xs[b], ys[c] - ys[b]);
    };
    auto convex = [&](uint32_t i) { return turn(prev[i], i, next[i]) < -eps; };
    // Inside the clockwise triangle a-b-c or on its edges.
    auto covers = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
        auto side = [&](uint32_t s, uint32_t e) {
            return cross2(xs[e] - xs[s], ys[e] - ys[s], xs[p] - xs[s], ys[p] - ys[s]);
        };
        return side(a, b) <= eps && side(b, c) <= eps && side(c, a) <= eps;
    };
    // Only a vertex that is not convex can lie in an ear of a simple polygon; the flags follow the clipping.
    auto& notConvex = notConvex_;
    notConvex.resize(m);
    for (uint32_t k = 0; k < m; ++k) notConvex[k] = !convex(k);
    auto ear = [&](uint32_t i) {
        if (notConvex[i]) return false;
        const uint32_t a = prev[i], c = next[i];
        const float loX = std::min({xs[a], xs[i], xs[c]}) - eps, hiX = std::max({xs[a], xs[i], xs[c]}) + eps;
        const float loY = std::min({ys[a], ys[i], ys[c]}) - eps, hiY = std::max({ys[a], ys[i], ys[c]}) + eps;
        for (uint32_t j = next[c]; j != a; j = next[j])
            if (notConvex[j] && xs[j] >= loX && xs[j] <= hiX && ys[j] >= loY && ys[j] <= hiY &&
                covers(a, i, c, j))
                return false;
        return true;
    };

    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    const size_t firstIndex = indices_.size();
    for (size_t i = 0; i < m; ++i) vertices_.push_back({positions_[loop[i]], face});
    size_t remaining = m;
    uint32_t i = 0;
    size_t misses = 0;
    while (remaining > 3) {
        if (ear(i)) {
            const uint32_t a = prev[i], c = next[i];
            indices_.insert(indices_.end(), {base + a, base + i, base + c});
            next[a] = c;
            prev[c] = a;
            notConvex[a] = !convex(a);
            notConvex[c] = !convex(c);
            --remaining;
            misses = 0;
            i = a;
        } else {
            i = next[i];
            if (++misses > remaining) break;  // a full round without an ear
        }
    }
    if (remaining == 3 && turn(prev[i], i, next[i]) < -eps) {
        indices_.insert(indices_.end(), {base + prev[i], base + i, base + next[i]});
        return true;
    }
    vertices_.resize(base);
    indices_.resize(firstIndex);
    return false;
}

void FaceMerger::emitQuad(uint32_t f) {
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    for (int k = 0; k < 4; ++k) vertices_.push_back({positions_[faceCorners_[4 * f + k]], f});
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace engine
