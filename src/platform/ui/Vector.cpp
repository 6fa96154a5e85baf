/*
 * Implements the rotation and matrix arithmetic that places objects and maps points back. Angles
 * become quaternions, Compose turns position, rotation and scale into one matrix, and
 * ComposeInverse builds the reverse from the same three parts without a general matrix inversion.
 */
#include "platform/ui/Vector.h"

#include <numbers>

namespace quill::platform {

Vec3 Vec3::Normalised() const {
  // A zero vector stays zero instead of dividing by zero.
  const double length = Length();
  return length > 0 ? *this * (1 / length) : Vec3{};
}

namespace {
Rotation AxisAngle(Vec3 axis, double degrees) {
  // Quaternions use half the angle, hence 360: 90 degrees gives pi / 4. The axis must have unit
  // length for the result to be a unit quaternion.
  const double half = degrees * std::numbers::pi / 360.0;
  const double s = std::sin(half);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}
}  // namespace

Rotation Rotation::FromEuler(Vec3 degrees) {
  // The rightmost factor acts first, so swapping factors changes the result.
  return AxisAngle({0, 1, 0}, degrees.y) * AxisAngle({1, 0, 0}, degrees.x) *
         AxisAngle({0, 0, 1}, degrees.z);
}

Rotation Rotation::operator*(const Rotation& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Rotation::Rotate(Vec3 v) const {
  // v' = v + 2w (q x v) + 2 q x (q x v), with q the vector part.
  const Vec3 q{x, y, z};
  const Vec3 t = Vec3::Cross(q, v) * 2;
  return v + t * w + Vec3::Cross(q, t);
}

Matrix4 Matrix4::Compose(Vec3 position, const Rotation& rotation, Vec3 scale) {
  Matrix4 result;
  // The columns are the images of the scaled axes, so scale acts before rotation. The bottom row
  // keeps its identity default.
  const Vec3 columns[3] = {rotation.Rotate({scale.x, 0, 0}), rotation.Rotate({0, scale.y, 0}),
                           rotation.Rotate({0, 0, scale.z})};
  for (int c = 0; c < 3; ++c) {
    result.m[0][c] = columns[c].x;
    result.m[1][c] = columns[c].y;
    result.m[2][c] = columns[c].z;
  }
  result.m[0][3] = position.x;
  result.m[1][3] = position.y;
  result.m[2][3] = position.z;
  return result;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
  Matrix4 result;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[r][k] * o.m[k][c];
      result.m[r][c] = sum;
    }
  }
  return result;
}

Vec3 Matrix4::TransformPoint(Vec3 p) const {
  return TransformDirection(p) + Translation();
}

Vec3 Matrix4::TransformDirection(Vec3 d) const {
  return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z,
          m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
          m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

Matrix4 Matrix4::ComposeInverse(Vec3 position, const Rotation& rotation, Vec3 scale) {
  // (T R S)^-1 = S^-1 R^T T^-1: row i of the linear part is rotated axis i over scale i.
  const Rotation inverse = rotation.Inverse();
  const double inverseScale[3] = {scale.x != 0 ? 1 / scale.x : 0, scale.y != 0 ? 1 / scale.y : 0,
                                  scale.z != 0 ? 1 / scale.z : 0};
  Matrix4 result;
  const Vec3 columns[3] = {inverse.Rotate({1, 0, 0}), inverse.Rotate({0, 1, 0}), inverse.Rotate({0, 0, 1})};
  for (int c = 0; c < 3; ++c) {
    // Scaling comes last in the inverse, so it multiplies whole rows, not columns.
    result.m[0][c] = columns[c].x * inverseScale[0];
    result.m[1][c] = columns[c].y * inverseScale[1];
    result.m[2][c] = columns[c].z * inverseScale[2];
  }
  // Needs the linear part filled in first. With scale 2, no rotation and position (10, 0, 0), x
  // maps to x / 2 - 5, taking 10 back to 0.
  const Vec3 t = result.TransformDirection(position);
  result.m[0][3] = -t.x;
  result.m[1][3] = -t.y;
  result.m[2][3] = -t.z;
  return result;
}

}  // namespace quill::platform
