/*
 * Carries out the engine's vector, rotation, colour, matrix, ray and box arithmetic on plain
 * values, with short operations inline and the longer quaternion and matrix ones in math.cpp.
 * Products of quaternions or matrices apply the right-hand factor first, so (a * b) acts on a
 * vector as a after b. Default construction gives zero vectors and the identity for rotations and
 * matrices, and the matrix builders start from that identity. The == operators compare components
 * exactly, so computed results usually need a tolerance instead.
 */
#pragma once
// Small value types shared by every engine module: vectors, quaternions, colours, 4x4 matrices.
// Plain structs of 32-bit floats so that no maths library leaks into the public headers.
#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vector2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(Vector3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr bool operator==(const Vector3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    // Avoids the square root; enough for comparing lengths, provided the other side is squared
    // too.
    constexpr float sqrLength() const { return x * x + y * y + z * z; }
    Vector3 normalized() const {
        float l = length();
        // A vector too short to have a direction becomes zero, so callers cannot assume that the
        // result has length 1.
        return l > 1e-12f ? *this / l : Vector3{};
    }
    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    // The axes satisfy cross(right, up) == forward. Matrix4::perspective instead gives positive w
    // to points at negative z, so a view transform has to flip z.
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
};
constexpr Vector3 operator*(float s, Vector3 v) {
    return v * s;
}
constexpr float dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Swapping the arguments negates the result.
constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
constexpr Vector3 scale(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline float distance(Vector3 a, Vector3 b) {
    return (a - b).length();
}
// t is not clamped, unlike in the Color overload: from 0 to 10 with t = 2 gives 20.
constexpr Vector3 lerp(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    static constexpr Quaternion identity() { return {}; }
    static Quaternion angleAxis(float degrees, Vector3 axis);
    // Rotation by Euler angles in degrees, applied about z, then x, then y.
    static Quaternion euler(float xDeg, float yDeg, float zDeg);
    static Quaternion euler(Vector3 deg) { return euler(deg.x, deg.y, deg.z); }
    // Euler angles in degrees (each in [0, 360)) that give back this rotation.
    Vector3 eulerAngles() const;
    // This is the conjugate, which equals the inverse only at unit length; normalise a quaternion
    // that has drifted first.
    Quaternion inverse() const { return {-x, -y, -z, w}; }
    Quaternion normalized() const;
    constexpr Quaternion operator*(Quaternion q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    // Computes v + 2w(u x v) + 2u x (u x v), which avoids building a matrix and assumes unit
    // length. For 90 degrees about y and v = (0, 0, 1): t = (1.4142, 0, 0), t * w = (1, 0, 0) and
    // cross(u, t) = (0, 0, -1), so the sum is (1, 0, 0).
    constexpr Vector3 operator*(Vector3 v) const {
        Vector3 u{x, y, z};
        Vector3 t = cross(u, v) * 2.0f;
        return v + t * w + cross(u, t);
    }
    // q and -q compare unequal although they rotate alike; angleBetween treats them as equal.
    constexpr bool operator==(const Quaternion&) const = default;
};
float angleBetween(Quaternion a, Quaternion b);  // degrees

struct Color {
    // A default colour is fully transparent, while the constructor with three components gives an
    // opaque one.
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};
// NaN fails both comparisons and is returned unchanged.
constexpr float clamp01(float t) {
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}
// Componentwise linear interpolation with t clamped to 0..1.
constexpr Color lerp(Color a, Color b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Column-major 4x4 matrix: m[column][row], as OpenGL expects it.
struct Matrix4 {
    // Each inner brace is a column, so the translation sits in the last one, m[3].
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Matrix4 identity() { return {}; }
    static Matrix4 trs(Vector3 t, Quaternion r, Vector3 s);
    static Matrix4 perspective(float fovYDeg, float aspect, float nearZ, float farZ);
    static Matrix4 orthographic(float halfHeight, float aspect, float nearZ, float farZ);
    Matrix4 operator*(const Matrix4& o) const;
    // Ignores the bottom row, so it suits matrices made by trs(). A perspective matrix needs
    // projectPoint, which divides by w.
    Vector3 transformPoint(Vector3 p) const {
        return {m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0],
                m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1],
                m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2]};
    }
    // Leaves out the translation column, as directions and offsets have no position. Scale still
    // applies, so a unit vector may not stay one.
    Vector3 transformVector(Vector3 v) const {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    }
    // Full projective transform of a point (divides by w).
    Vector3 projectPoint(Vector3 p) const;
    Vector3 translation() const { return {m[3][0], m[3][1], m[3][2]}; }
    Matrix4 inverse() const;
    // The floats lie column by column, and the pointer is valid as long as this matrix.
    const float* data() const { return &m[0][0]; }
};

// A ray: origin and unit direction.
struct Ray {
    Vector3 origin;
    Vector3 direction;
    Ray() = default;
    // Normalising makes the argument of point() a true distance: direction (0, 0, 5) and distance
    // 2 end 2 units away, not 10. A zero direction stays zero, and point() then returns the
    // origin.
    Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
    Vector3 point(float distance) const { return origin + direction * distance; }
};

// Axis-aligned box by centre and extents (half sizes). The empty box is centre 0, extents 0.
struct Bounds {
    Vector3 center;
    Vector3 extents;
    // Corners (0, 0, 0) and (4, 2, 2) give centre and extents of (2, 1, 1). mn must not exceed mx
    // on an axis, or that extent turns negative and contains() fails for all points.
    static Bounds minMax(Vector3 mn, Vector3 mx) { return {(mn + mx) * 0.5f, (mx - mn) * 0.5f}; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    // A default box counts as the point at the origin: adding (5, 0, 0) to it gives a box from 0
    // to 5 in x. To bound a set of points, start from minMax(p, p) with the first one.
    void encapsulate(Vector3 p) {
        Vector3 mn = min(), mx = max();
        mn = {std::fmin(mn.x, p.x), std::fmin(mn.y, p.y), std::fmin(mn.z, p.z)};
        mx = {std::fmax(mx.x, p.x), std::fmax(mx.y, p.y), std::fmax(mx.z, p.z)};
        *this = minMax(mn, mx);
    }
    void encapsulate(const Bounds& b) {
        // Two opposite corners suffice, because both boxes are aligned to the same axes.
        encapsulate(b.min());
        encapsulate(b.max());
    }
    bool contains(Vector3 p) const {
        Vector3 mn = min(), mx = max();
        // The faces are inclusive, so a box with zero extents contains its own centre.
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
};

}  // namespace engine
