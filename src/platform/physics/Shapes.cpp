#include "platform/physics/Shapes.h"

#include <algorithm>
#include <cmath>

#include "platform/SceneObject.h"
#include "platform/ui/Placement.h"

namespace quill::platform {

namespace {

// The ray in the object's local space. The direction keeps its length from the world transform, so
// a distance t along the local ray is the same t along the world ray.
Ray ToLocal(const Component& c, const Ray& world) {
  const Matrix4 inverse = Placement::WorldToLocalMatrixOf(&c.Object());
  return {inverse.TransformPoint(world.origin), inverse.TransformDirection(world.direction)};
}

// A local normal carried to the world (inverse transpose), unit length and facing the ray.
Vec3 WorldNormal(const Component& c, Vec3 local, const Ray& world) {
  const Matrix4 inverse = Placement::WorldToLocalMatrixOf(&c.Object());
  Vec3 n{inverse.m[0][0] * local.x + inverse.m[1][0] * local.y + inverse.m[2][0] * local.z,
         inverse.m[0][1] * local.x + inverse.m[1][1] * local.y + inverse.m[2][1] * local.z,
         inverse.m[0][2] * local.x + inverse.m[1][2] * local.y + inverse.m[2][2] * local.z};
  n = n.Normalised();
  return Vec3::Dot(n, world.direction) > 0 ? -n : n;
}

double Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

std::optional<ColliderHit> BoxCollider::Intersect(const Ray& worldRay) const {
  if (!(size.x != 0 && size.y != 0 && size.z != 0)) return std::nullopt;
  const Ray r = ToLocal(*this, worldRay);
  double enter = 0;
  double exit = std::numeric_limits<double>::infinity();
  int enterAxis = -1;
  for (int i = 0; i < 3; ++i) {
    const double half = std::abs(Axis(size, i)) / 2;
    const double lo = Axis(center, i) - half;
    const double hi = Axis(center, i) + half;
    const double o = Axis(r.origin, i);
    const double d = Axis(r.direction, i);
    if (std::abs(d) < 1e-12) {
      if (o < lo || o > hi) return std::nullopt;
      continue;
    }
    double t1 = (lo - o) / d;
    double t2 = (hi - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > enter) enter = t1, enterAxis = i;
    exit = std::min(exit, t2);
    if (enter > exit) return std::nullopt;
  }
  // A ray that starts inside the box does not hit it.
  if (enterAxis < 0) return std::nullopt;
  const double d = Axis(r.direction, enterAxis);
  const Vec3 local{enterAxis == 0 ? -d : 0, enterAxis == 1 ? -d : 0, enterAxis == 2 ? -d : 0};
  return ColliderHit{enter, WorldNormal(*this, local, worldRay)};
}

std::optional<ColliderHit> SphereCollider::Intersect(const Ray& worldRay) const {
  const Matrix4 world = Placement::WorldMatrixOf(&Object());
  const Placement* placement = Placement::Of(Object());
  const Vec3 scale = placement != nullptr ? placement->LossyScale() : Vec3{1, 1, 1};
  const double r = std::abs(radius) * std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
  if (!(r > 0)) return std::nullopt;
  const Vec3 c = world.TransformPoint(center);
  const Vec3 oc = worldRay.origin - c;
  const double b = Vec3::Dot(oc, worldRay.direction);
  const double disc = b * b - (Vec3::Dot(oc, oc) - r * r);
  if (disc < 0) return std::nullopt;
  const double root = std::sqrt(disc);
  const double t = -b - root;
  // Behind the origin, or the origin inside the sphere: no hit.
  if (t < 0) return std::nullopt;
  return ColliderHit{t, (worldRay.At(t) - c).Normalised()};
}

std::optional<ColliderHit> BoxCollider2D::Intersect(const Ray& worldRay) const {
  const Ray r = ToLocal(*this, worldRay);
  if (std::abs(r.direction.z) < 1e-12 || size.x == 0 || size.y == 0) return std::nullopt;
  const double t = -r.origin.z / r.direction.z;
  if (!(t >= 0)) return std::nullopt;
  const Vec3 p = r.At(t);
  const Rect area{offset.x - std::abs(size.x) / 2, offset.y - std::abs(size.y) / 2, std::abs(size.x),
                  std::abs(size.y)};
  if (!area.Contains(p.XY())) return std::nullopt;
  return ColliderHit{t, WorldNormal(*this, {0, 0, -1}, worldRay)};
}

}  // namespace quill::platform
