#pragma once
// Small value types of the scene's geometry: 2D and 3D vectors, RGBA colours, rotations
// (unit quaternions), affine matrices, rays and axis-aligned rectangles. Plain values; any thread.
//
// Conventions: x grows to the right, y upward, z away from the viewer (a camera looks along +z).
#include <cmath>
#include <optional>

namespace quill::platform {

struct Vec2 {
  double x = 0, y = 0;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) = default;
  // Component-wise product.
  static Vec2 Scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  static Vec2 Lerp(Vec2 a, Vec2 b, double t) { return a + (b - a) * t; }
  double Length() const { return std::hypot(x, y); }
};

struct Vec3 {
  double x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(double x_, double y_, double z_ = 0) : x(x_), y(y_), z(z_) {}
  explicit constexpr Vec3(Vec2 v) : x(v.x), y(v.y) {}

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
  static Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vec3 Lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }
  static double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  double Length() const { return std::sqrt(Dot(*this, *this)); }
  Vec3 Normalised() const;
  Vec2 XY() const { return {x, y}; }
};

// Linear RGBA, each channel 0..1.
struct Colour {
  double r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Colour, Colour) = default;
};

// A rotation as a unit quaternion.
struct Rotation {
  double x = 0, y = 0, z = 0, w = 1;

  // Degrees about the z, x and y axes, applied in that order.
  static Rotation FromEuler(Vec3 degrees);
  Rotation operator*(const Rotation& other) const;
  Rotation Inverse() const { return {-x, -y, -z, w}; }
  Vec3 Rotate(Vec3 v) const;
  friend bool operator==(const Rotation&, const Rotation&) = default;
};

// An affine transform: m[row][column], points are columns (p' = M p).
struct Matrix4 {
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static Matrix4 Compose(Vec3 position, const Rotation& rotation, Vec3 scale);
  // The inverse of Compose(position, rotation, scale). An axis scaled by zero maps back to zero
  // instead of failing, so a UI flattened to a zero depth scale still has a usable inverse in its
  // plane.
  static Matrix4 ComposeInverse(Vec3 position, const Rotation& rotation, Vec3 scale);
  Matrix4 operator*(const Matrix4& other) const;
  Vec3 TransformPoint(Vec3 p) const;
  Vec3 TransformDirection(Vec3 d) const;
  Vec3 Translation() const { return {m[0][3], m[1][3], m[2][3]}; }
};

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 At(double distance) const { return origin + direction * distance; }
};

// An axis-aligned rectangle by its lower-left corner and size.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;

  double XMin() const { return x; }
  double YMin() const { return y; }
  double XMax() const { return x + width; }
  double YMax() const { return y + height; }
  Vec2 Centre() const { return {x + width / 2, y + height / 2}; }
  Vec2 Size() const { return {width, height}; }
  // Edges included.
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= XMax() && p.y >= y && p.y <= YMax(); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quill::platform
