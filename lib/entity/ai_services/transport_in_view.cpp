/*
 * Picks the one transport that best fits a view ray. Each call first rejects entities by kind,
 * distance, direction and bounding sphere, then multiplies the remaining factors into a score and
 * keeps the highest. One instance serves one search, since the best score is never reset.
 */
#include "entity/ai_services/transport_in_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "entity/entity.hpp"
#include "model/lod_shape.hpp"

namespace {

// A view line passing within this far of a transport's bounding sphere still finds it.
constexpr float kViewLineReach = 1.3f;
// The radius of a transport without a model.
constexpr float kRadiusWithoutModel = 0.1f;
constexpr float kLargestFloat = 3.4028235e38f;

}  // namespace

// A closeness of 0.5 gives a bias of 1 and 0.1 gives 9; the larger the bias, the less distance
// matters.
TransportInView::TransportInView(const Vector3& view, const Vector3& eye, const Entity* skip, float closeness,
                                 float facing, float minDistance, float viewTangent, Priority priority)
    : view_(view),
      eye_(eye),
      skip_(skip),
      facing_(facing),
      minDistance_(minDistance),
      coneAngle_(std::atan(viewTangent)),
      bias_(closeness > 0.00001f ? 1.0f / closeness - 1.0f : 100000.0f),
      priority_(std::move(priority)) {}

void TransportInView::operator()(Entity* entity) {
  if (!entity || entity == skip_ || !entity->IsTransport()) return;
  const LODShape* shape = entity->GetShape();
  const ObjectVisualState& state = *entity->GetVisualState();
  const Vector3 p = shape ? state.Transform().TransformPoint((shape->Min() + shape->Max()) * 0.5f) : state.Position();
  const Vector3 offset = p - eye_;
  const float distance = offset.Size();
  if (distance < minDistance_) return;
  const float c = Vector3::CosAngle(offset, view_);
  if (c < 0.0f) return;
  // The distance from the transport to the view ray.
  const float along = std::clamp(offset.DotProduct(view_), 0.0f, kLargestFloat);
  // Perpendicular distance to the ray, correct only while view_ has unit length.
  const float h = (offset - view_ * along).Size();
  const float radius = shape ? shape->BoundingSphere() : kRadiusWithoutModel;
  if (h - radius > kViewLineReach) return;
  // Rounding can push the cosine just above 1, where acos would give NaN.
  const float theta = c <= 1.0f ? std::acos(c) : 0.0f;
  const float towards = view_.DotProduct(-state.Orientation().Direction()) >= 0.0f ? 1.0f : 0.001f;
  // Facing 0 ignores orientation; facing 1 cuts a transport turned away to a thousandth.
  const float f = 1.0f - facing_ + facing_ * towards;
  const float cone = coneAngle_ > 0.0f ? std::max(1.0f - theta / coneAngle_, 0.05f) : 0.05f;
  // With priority 1, half the cone angle, bias 1, distance 49 and f 1 this is 0.5 / 50 = 0.01.
  const float score = (priority_ ? priority_(*entity) : 1.0f) * cone / (bias_ + distance) * f;
  if (score > bestScore_) {
    bestScore_ = score;
    best_ = entity;
  }
}
