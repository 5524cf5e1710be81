#include "entity/object.hpp"
#include "model/animation_context.hpp"
#include "model/drawing/level_drawing.hpp"
#include "render/engine.hpp"

void Object::Animate(AnimationContext& context, int level, bool engineSkinned, Object* parent, float distance2) {}

void Object::DrawLevel(int context, int level, uint32_t clipFlags, uint32_t specialMask, const DrawParameters& dp,
                       int unused, float distance2, const Matrix4P& transform, const ProxyDrawContext* proxy) {}

void Object::DrawLevelInstanced(int context, int level, const Matrix4P& transform, uint32_t clipFlags,
                                const DrawParameters& dp, const ObjectInstanceInfo* instances, int count,
                                float distance2, uint32_t specialFlags, const ProxyDrawContext* proxy, float last) {}

void Object::DrawShadowLevel(int context, LODShape* shape, int level, const Matrix4P& transform,
                             const ProxyDrawContext* proxy) {}

Matrix4P Object::GetProxyTransform(int level, int proxy, const Matrix4P& proxyFrame, const Matrix4P& parent) const {
  return parent * proxyFrame;
}

int Object::GetAlphaPass(int level) const { return kPassNone; }
int Object::GetComplexity(int level, const Matrix4P& transform) const { return 0; }
void Object::GetLevelBoundingSphere(int level, Vector3& centre, float& radius, const Matrix4P& transform,
                                    float scale) const {}
int Object::GetLevelDeformKind(int level) const { return 0; }
bool Object::IsAtRest(int level) const { return true; }
bool Object::CanDrawInstanced(int level, float distance2, const DrawParameters& dp) const { return false; }
