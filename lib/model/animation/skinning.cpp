/*
 * Moves the vertices of a level by bone matrices, ties its sections to bones and applies extra
 * weighted transforms to chosen bones. SkinLevel reads the level's own positions and writes to the
 * context, then marks the context's planes as out of date. Two numberings of bones meet here:
 * vertex records and matrices use the level's bone table, while sections and BoneTransformWeight
 * use skeleton bones, and the level's two tables convert between them. TransformBones changes the
 * matrices before skinning, and TransformPointByBones applies the same kind of change to a single
 * point.
 */
#include "model/animation/skinning.hpp"

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/animation/bone_groups.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"

namespace {

// Turns a byte weight into a fraction: 255 gives 1 and 51 gives 0.2.
constexpr float kByteWeight = 1.0f / 255.0f;
// Compared with a sum of squares, so a single element may be off by about 1e-5.
constexpr float kIdentityTolerance = 1e-10f;

// The squares are summed over all the matrices, 12 elements each, so many tiny differences can add
// up to a no. With n of 0 the answer is yes.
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
  // The order of the tests matters: the model may be null and must be checked before its levels
  // are asked for.
  if (!normals) return false;
  if (!model) return true;
  if (levelIndex == model->FindGeometryLevel() || levelIndex == model->FindFireGeometryLevel() ||
      levelIndex == model->FindViewGeometryLevel()) {
    return false;
  }
  return model->LevelUsesVertexBuffer(levelIndex);
}

}  // namespace

void NormalizeVertexWeights(VertexBoneWeights& record) {
  // Such a record is left unchanged; a count of 0 still goes on to Normalize.
  if (record.count < 0) {
    LogMessage("Sum zero");
    return;
  }
  record.Normalize();
}

void SkinLevel(const LODShape* model, int levelIndex, const Shape& level, const Matrix4P* bones, int nBones,
               AnimationContext& context, AutoArray<Vector3>* normals) {
  const VertexTableData* data = level.GetData();
  const int n = level.NVertices();
  const bool withNormals = RecomputesNormals(model, levelIndex, normals);
  if (level.OneBonePerVertex()) {
    // This return comes before BindLevel, so an unbound context stays unbound and its readers go
    // on using the level's own positions. The normals array is not filled either.
    if (AllIdentities(bones, nBones)) return;
  }
  if (!data || data->boneWeights.Size() < n) {
    if (!level.OneBonePerVertex()) LogMessage("Error: Accessing undefined vertex bone references");
    return;
  }
  // Does nothing on a context that is already bound. Such a context must have been bound with its
  // vertices copied, because the loop writes to out[v] for every vertex.
  context.BindLevel(level, true);
  AutoArray<Vector3>& out = context.Positions();
  if (withNormals) normals->Resize(n);
  for (int v = 0; v < n; v++) {
    const VertexBoneWeights& w = data->boneWeights[v];
    // Taken from the level and not from the context, so skinning the same context again starts
    // from the unmoved shape instead of adding to the last result.
    const Vector3 p = level.Pos(v);
    const Vector3 nrm = withNormals ? level.Norm(v) : Vector3();
    if (w.count < 1) {
      out[v] = p;
      if (withNormals) (*normals)[v] = nrm;
      continue;
    }
    if (level.OneBonePerVertex()) {
      const int b = w.entries[0].bone;
      // Bone 255 stands for no bone. The weight of the pair is ignored here: the vertex follows
      // its bone fully or stays where it is.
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
        // A pair without a usable matrix still adds its share of the unmoved point; leaving it out
        // would pull the vertex towards the origin. With weight 204 on bone 0 and 51 on bone 255,
        // the result is 0.8 of the moved point plus 0.2 of p. For the same reason the weights of a
        // record have to sum to 255.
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
  // The planes were made for the unmoved positions. This also asks for the bounds and component
  // records to be rebuilt by the next RecalculatePlanes.
  context.InvalidatePlanes(level);
}

void AssignSectionBones(const Skeleton& skeleton, Shape& level) {
  AutoArray<ShapeSection>& sections = level.Sections();
  // Cleared first because a negative bone is what marks a section as free in the loop below.
  for (ShapeSection& section : sections) section.bone = -1;
  for (int b = skeleton.NBones() - 1; b >= 0; b--) {
    const int sel = level.FindNamedSel(skeleton.GetBone(b).CStr());
    if (sel < 0) continue;
    NamedSelection selection = level.NamedSel(sel);
    selection.FindSections(level);
    for (int s : selection.Sections()) {
      ShapeSection& section = sections[s];
      // Bones run from last to first, so the highest one wins: a section in the selections of
      // bones 5 and 2 keeps 5. On a discrete skeleton the second claim is passed over without a
      // message.
      if (section.bone < 0) {
        section.bone = b;
      } else if (!skeleton.IsDiscrete()) {
        LogMessage("No weigting supported");
      }
    }
  }
}

void ClearSectionBones(Shape& level) {
  for (ShapeSection& section : level.Sections()) section.bone = -1;
}

void TransformBones(const LODShape& model, int levelIndex, AutoArray<Matrix4P>& matrices, const Matrix4P& t,
                    const AutoArray<BoneTransformWeight>& bones) {
  const Shape* level = model.GetLevelLocked(levelIndex);
  if (!level) return;
  const AutoArray<AutoArray<int>>& table = level->SkeletonToSubSkeleton();
  for (const BoneTransformWeight& item : bones) {
    if (item.bone < 0 || item.bone >= table.Size()) continue;
    const AutoArray<int>& list = table[item.bone];
    // An empty row means that the level has no matrix for this bone, and the item is skipped.
    if (list.Size() == 0 || list[0] < 0 || list[0] >= matrices.Size()) continue;
    Matrix4P& first = matrices[list[0]];
    // Uses the matrix as earlier items left it, so listing a bone twice applies t twice.
    const Matrix4P moved = t * first;
    if (item.weight > 0.99f) {
      first = moved;
    } else {
      Matrix4P blend;
      // A weight of 0.25 gives 0.75 of the old matrix plus 0.25 of the moved one.
      blend.SetMultiplyScalar(first, 1.0f - item.weight);
      blend.AddMultiplied(moved, item.weight);
      first = blend;
    }
    // The further matrices of the bone get the same result, so vertices that refer to any of them
    // move together.
    CopyMatrixToGroup(matrices.Data(), matrices.Size(), first, list);
  }
}

Vector3 TransformPointByBones(const Vector3& point, const Shape& level, const Matrix4P& t,
                              const AutoArray<BoneTransformWeight>& bones, int vertex) {
  const VertexTableData* data = level.GetData();
  if (!data || vertex < 0 || vertex >= data->boneWeights.Size()) {
    LogMessage("Error: Accessing undefined vertex bone references");
    return point;
  }
  const VertexBoneWeights& w = data->boneWeights[vertex];
  if (w.count < 1) return point;  // a vertex without bones stays where it is
  const AutoArray<int>& toSkeleton = level.SubSkeletonToSkeleton();
  const Vector3 moved = t.TransformPoint(point);
  Vector3 sum(0, 0, 0);
  const int pairs = w.count < 4 ? w.count : 4;
  for (int i = 0; i < pairs; i++) {
    const int b = w.entries[i].bone;
    // Vertex records hold level bone numbers while the list holds skeleton bones, hence the
    // conversion. A pair that cannot be converted gets -1 and counts as not listed.
    const int skeletonBone = b != 255 && b < toSkeleton.Size() ? toSkeleton[b] : -1;
    float v = 0.0f;
    for (const BoneTransformWeight& item : bones) {
      // The test for a negative bone keeps an unconverted pair from matching a list item whose own
      // bone is negative. The first matching item decides the factor.
      if (skeletonBone >= 0 && item.bone == skeletonBone) {
        v = item.weight;
        break;
      }
    }
    // With weights 153 and 102 (0.6 and 0.4), the first bone listed at 0.5 and the second not
    // listed, the sum is 0.6 * (0.5 * point + 0.5 * moved) + 0.4 * point, which is 0.7 * point +
    // 0.3 * moved.
    sum += (point * (1.0f - v) + moved * v) * (w.entries[i].weight * kByteWeight);
  }
  return sum;
}
