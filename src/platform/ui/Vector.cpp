#include "platform/ui/Vector.h"

#include <numbers>

namespace quill::platform {

Vec3 Vec3::Normalised() const {
  const double length = Length();
  return length > 0 ? *this * (1 / length) : Vec3{};
}

namespace {
Rotation AxisAngle(Vec3 axis, double degrees) {
  const double half = degrees * std::numbers::pi / 360.0;
  const double s = std::sin(half);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}
}  // namespace

Rotation Rotation::FromEuler(Vec3 degrees) {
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

std::optional<Matrix4> Matrix4::Inverse() const {
  // The linear 3x3 part by cofactors; the translation follows from it.
  const auto& a = m;
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  if (std::abs(det) < 1e-12) return std::nullopt;
  const double k = 1 / det;
  Matrix4 inv;
  inv.m[0][0] = c00 * k;
  inv.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
  inv.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
  inv.m[1][0] = c01 * k;
  inv.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
  inv.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
  inv.m[2][0] = c02 * k;
  inv.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
  inv.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
  const Vec3 t = inv.TransformDirection(Translation());
  inv.m[0][3] = -t.x;
  inv.m[1][3] = -t.y;
  inv.m[2][3] = -t.z;
  return inv;
}

}  // namespace quill::platform
