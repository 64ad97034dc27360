/*
 * Builds rotations and 4x4 transforms and reads them back: quaternions from an axis or Euler
 * angles, Euler angles from quaternions, and placement and projection matrices with their product
 * and inverse. Angles are degrees at the interface and radians inside. Matrices are indexed
 * m[column][row] and act on column vectors, so in a * b the transform b applies first. The
 * trigonometric read-backs clamp their input, since rounding can push a sine or cosine just past
 * 1.
 */
#include "engine/core/math.h"

#include <algorithm>

namespace engine {

Quaternion Quaternion::angleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    // A quaternion stores half the angle: 90 degrees about y gives h = 45 degrees and the result
    // (0, 0.7071, 0, 0.7071). The axis may have any non-zero length, as it is normalised first.
    float h = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::euler(float xDeg, float yDeg, float zDeg) {
    // Applied about z first, then x, then y: q = qy * qx * qz, multiplied out.
    float hx = xDeg * kDeg2Rad * 0.5f, hy = yDeg * kDeg2Rad * 0.5f, hz = zDeg * kDeg2Rad * 0.5f;
    float sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy), sz = std::sin(hz),
          cz = std::cos(hz);
    return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
            cy * cx * cz + sy * sx * sz};
}

Quaternion Quaternion::normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    // Too short to hold a direction; the default quaternion returned here is the identity.
    if (l < 1e-12f) return {};
    return {x / l, y / l, z / l, w / l};
}

static float wrap360(float deg) {
    // fmod keeps the sign of its input, so -90 stays -90 and the next line makes it 270.
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Needed after the addition: -0.000001 + 360 rounds to exactly 360 in a float, which would
    // fall outside [0, 360).
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vector3 Quaternion::eulerAngles() const {
    // Rotation matrix R = Ry * Rx * Rz; read the angles back from its elements.
    Quaternion q = normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float m00 = 1 - 2 * (yy + zz), m02 = 2 * (xz + wy);
    float m10 = 2 * (xy + wz), m11 = 1 - 2 * (xx + zz), m12 = 2 * (yz - wx);
    float m20 = 2 * (xz - wy), m22 = 1 - 2 * (xx + yy);
    // In this rotation order m12 is -sin(x). Without the clamp, a value such as 1.0000001 would
    // make asin return NaN.
    float sx = std::clamp(-m12, -1.0f, 1.0f);
    float ax = std::asin(sx);
    float ay, az;
    // Away from the poles, m02 and m22 are sin(y) and cos(y) times cos(x), and m10 and m11 are the
    // same for z, so atan2 cancels cos(x). Within about 0.26 degrees of x = 90 or -90, cos(x) is
    // so small that the ratios would be mostly rounding noise.
    if (std::fabs(sx) < 0.99999f) {
        ay = std::atan2(m02, m22);
        az = std::atan2(m10, m11);
    } else {  // gimbal lock: fold the whole turn about the vertical into y
        // With z taken as 0, the first column is (cos y, 0, -sin y). Angles (90, 30, 10) therefore
        // read back as (90, 20, 0), which is the same rotation.
        ay = std::atan2(-m20, m00);
        az = 0;
    }
    return {wrap360(ax * kRad2Deg), wrap360(ay * kRad2Deg), wrap360(az * kRad2Deg)};
}

float angleBetween(Quaternion a, Quaternion b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped. Both inputs must
    // be unit length. Identity against 90 degrees about y gives d = 0.7071, acos 45 degrees,
    // doubled to 90.
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

// Scales first, then rotates, then translates. Columns 0 to 2 are the rotated axes, each
// multiplied by its scale, and column 3 is the translation. With t = (1, 2, 3), no rotation and
// scale 2, the point (1, 0, 0) lands on (3, 2, 3). r must be unit length, or the axes come out
// skewed or wrongly scaled.
Matrix4 Matrix4::trs(Vector3 t, Quaternion r, Vector3 s) {
    Matrix4 o;
    float xx = r.x * r.x, yy = r.y * r.y, zz = r.z * r.z;
    float xy = r.x * r.y, xz = r.x * r.z, yz = r.y * r.z;
    float wx = r.w * r.x, wy = r.w * r.y, wz = r.w * r.z;
    o.m[0][0] = (1 - 2 * (yy + zz)) * s.x;
    o.m[0][1] = (2 * (xy + wz)) * s.x;
    o.m[0][2] = (2 * (xz - wy)) * s.x;
    o.m[0][3] = 0;
    o.m[1][0] = (2 * (xy - wz)) * s.y;
    o.m[1][1] = (1 - 2 * (xx + zz)) * s.y;
    o.m[1][2] = (2 * (yz + wx)) * s.y;
    o.m[1][3] = 0;
    o.m[2][0] = (2 * (xz + wy)) * s.z;
    o.m[2][1] = (2 * (yz - wx)) * s.z;
    o.m[2][2] = (1 - 2 * (xx + yy)) * s.z;
    o.m[2][3] = 0;
    o.m[3][0] = t.x;
    o.m[3][1] = t.y;
    o.m[3][2] = t.z;
    o.m[3][3] = 1;
    return o;
}

// Maps view-space z = -n to depth -1 and z = -f to 1, the OpenGL clip range. With n = 1 and f = 3,
// m[2][2] is -2 and m[3][2] is -3; z = -3 gives 6 - 3 = 3, divided by w = 3, so 1. n and f must
// differ, and aspect and the field of view must not be zero.
Matrix4 Matrix4::perspective(float fovYDeg, float aspect, float n, float f) {
    Matrix4 o;
    float t = std::tan(fovYDeg * kDeg2Rad * 0.5f);
    o.m[0][0] = 1.0f / (aspect * t);
    o.m[1][1] = 1.0f / t;
    o.m[2][2] = -(f + n) / (f - n);
    o.m[2][3] = -1;
    o.m[3][2] = -(2 * f * n) / (f - n);
    // The matrix starts as the identity, so this 1 has to be cleared for w to be exactly -z.
    o.m[3][3] = 0;
    return o;
}

// Uses the same depth range as perspective(), but w stays 1, so size does not change with
// distance. halfHeight is half the visible height: 5 shows y from -5 to 5.
Matrix4 Matrix4::orthographic(float halfHeight, float aspect, float n, float f) {
    Matrix4 o;
    float halfWidth = halfHeight * aspect;
    o.m[0][0] = 1.0f / halfWidth;
    o.m[1][1] = 1.0f / halfHeight;
    o.m[2][2] = -2.0f / (f - n);
    o.m[3][2] = -(f + n) / (f - n);
    return o;
}

// Column c of the product is this matrix applied to column c of b.
Matrix4 Matrix4::operator*(const Matrix4& b) const {
    Matrix4 o;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            o.m[c][r] = m[0][r] * b.m[c][0] + m[1][r] * b.m[c][1] + m[2][r] * b.m[c][2] + m[3][r] * b.m[c][3];
    return o;
}

Vector3 Matrix4::projectPoint(Vector3 p) const {
    float x = m[0][0] * p.x + m[1][0] * p.y + m[2][0] * p.z + m[3][0];
    float y = m[0][1] * p.x + m[1][1] * p.y + m[2][1] * p.z + m[3][1];
    float z = m[0][2] * p.x + m[1][2] * p.y + m[2][2] * p.z + m[3][2];
    float w = m[0][3] * p.x + m[1][3] * p.y + m[2][3] * p.z + m[3][3];
    // Points with w near 0 have no finite projection; the small divisor avoids 0 / 0 and its NaN.
    if (std::fabs(w) < 1e-20f) w = 1e-20f;
    return {x / w, y / w, z / w};
}

Matrix4 Matrix4::inverse() const {
    // Works on the sixteen floats as a flat array, where a[4 * column + row] is m[column][row].
    // The formulas hold for row-major data too, because the inverse of a transpose is the
    // transpose of the inverse.
    const float* a = data();
    float inv[16];
    // inv receives the cofactors already transposed: inv[4] belongs to a[1], and inv[1] to a[4].
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along a[0] to a[3], reusing the cofactors above.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix4 o;
    // A singular matrix yields the identity, which the caller cannot tell from a real result. The
    // limit is absolute: a uniform scale of 1e-11 has determinant 1e-33 and counts as singular.
    if (std::fabs(det) < 1e-30f) return o;
    float invDet = 1.0f / det;
    float* out = &o.m[0][0];
    for (int i = 0; i < 16; ++i) out[i] = inv[i] * invDet;
    return o;
}

}  // namespace engine
