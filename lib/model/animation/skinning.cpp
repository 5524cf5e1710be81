#include "model/animation/skinning.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"

namespace {

constexpr float kByteWeight = 1.0f / 255.0f;
constexpr float kIdentityTolerance = 1e-10f;

bool AllIdentities(const Matrix4P* bones, int n) {
  float sum = 0.0f;
  for (int b = 0; b < n; b++) {
    for (int e = 0; e < 12; e++) {
      const float d = bones[b].Element(e) - M4Identity.Element(e);
      sum += d * d;
    }
  }
  return sum <= kIdentityTolerance;
}

bool RecomputesNormals(const LODShape* model, int levelIndex, const AutoArray<Vector3>* normals) {
  if (!normals) return false;
  if (!model) return true;
  if (levelIndex == model->FindGeometryLevel() || levelIndex == model->FindFireGeometryLevel() ||
      levelIndex == model->FindViewGeometryLevel()) {
    return false;
  }
  return LevelUsesVertexBuffer(*model, levelIndex);
}

}  // namespace

void NormalizeVertexWeights(VertexBoneWeights& record) {
  if (record.count < 0) {
    LogMessage("Sum zero");
    return;
  }
  record.Normalize();
}

bool LevelUsesVertexBuffer(const LODShape& model, int level) {
  const Shape* shape = model.GetLevelLocked(level);
  if (!shape) return false;
  if (shape->Special() & 0x80000u) return false;
  if ((shape->LevelHints() & 0x2) && model.ModelKind() == 1) return false;
  const float resolution = model.Resolution(level);
  if (resolution > 1500.0f) {
    const int specials[] = {model.FindMemoryLevel(),          model.FindGeometryLevel(),
                            model.FindFireGeometryLevel(),    model.FindViewGeometryLevel(),
                            model.FindViewPilotGeometryLevel(), model.FindViewGunnerGeometryLevel(),
                            model.FindViewCargoGeometryLevel()};
    bool known = false;
    for (int s : specials) known = known || s == level;
    const int first = model.FirstShadowBuffer();
    const bool shadow = first >= 0 && level >= first && level < first + model.ShadowBufferCount();
    if (!known && !shadow) return false;
  }
  return true;
}

void SkinLevel(const LODShape* model, int levelIndex, const Shape& level, const Matrix4P* bones, int nBones,
               AnimationContext& context, AutoArray<Vector3>* normals) {
  const VertexTableData* data = level.GetData();
  const int n = level.NVertices();
  const bool withNormals = RecomputesNormals(model, levelIndex, normals);
  if (level.OneBonePerVertex()) {
    if (AllIdentities(bones, nBones)) return;
  }
  if (!data || data->boneWeights.Size() < n) {
    if (!level.OneBonePerVertex()) LogMessage("Error: Accessing undefined vertex bone references");
    return;
  }
  context.BindLevel(level, true);
  AutoArray<Vector3>& out = context.Positions();
  if (withNormals) normals->Resize(n);
  for (int v = 0; v < n; v++) {
    const VertexBoneWeights& w = data->boneWeights[v];
    const Vector3 p = level.Pos(v);
    const Vector3 nrm = withNormals ? level.Norm(v) : Vector3();
    if (w.count < 1) {
      out[v] = p;
      if (withNormals) (*normals)[v] = nrm;
      continue;
    }
    if (level.OneBonePerVertex()) {
      const int b = w.entries[0].bone;
      const bool moves = b != 255 && b < nBones;
      out[v] = moves ? bones[b].TransformPoint(p) : p;
      if (withNormals) (*normals)[v] = moves ? bones[b].Rotate(nrm) : nrm;
      continue;
    }
    Vector3 pos(0, 0, 0);
    Vector3 norm(0, 0, 0);
    const int pairs = w.count < 4 ? w.count : 4;
    for (int i = 0; i < pairs; i++) {
      const int b = w.entries[i].bone;
      const float f = w.entries[i].weight * kByteWeight;
      if (b == 255 || b >= nBones) {
        pos += p * f;
        norm += nrm * f;
      } else {
        pos += bones[b].TransformPoint(p) * f;
        norm += bones[b].Rotate(nrm) * f;
      }
    }
    out[v] = pos;
    if (withNormals) (*normals)[v] = norm;
  }
  context.InvalidatePlanes(level);
}
