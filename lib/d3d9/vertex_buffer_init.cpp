// VertexBufferD3D9::Init: a shape level turned into a ready (or pending) vertex buffer: static
// or dynamic, the instances of one batch, the format and its fill op, the vertex and index
// data, and the index range of every section per instance.

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/vertex_buffer.hpp"
#include "model/shape.hpp"

namespace {

// The skinned format of a level's kind; -1 for a kind without one.
int SkinnedKindOf(int kind) {
  switch (kind) {
    case VDBasic: return VDSkinned;
    case VDNormal: return VDNormalSkinned;
    case VDUV2: return VDSkinnedUV2;
    case VDNormalUV2: return VDNormalSkinnedUV2;
    case VDShadowVolume: return VDShadowVolumeSkinned;
    default: return -1;
  }
}

constexpr int32_t kNoLowest = 2147483647;

}  // namespace

bool VertexBufferD3D9::Init(EngineDD9& engine, Shape& level, int type, bool staticPlacement) {
  const int n = level.NVertices();
  if (n <= 0) return false;
  if (engine.DeviceState() < 0) {
    LogMessage("%s", "Unable to create vertex buffer - Reset needed");
    return false;
  }
  int instances = 1;
  bool dynamic = false;
  switch (type) {
    case 0:
    case 8:
      LogMessage("%s", "Cannot generate vertex buffer of given type");
      dynamic = true;
      break;
    case 1:
    case 2: dynamic = true; break;
    case 4: staticPlacement = true; break;
    case 5:
    case 6:
    case 7: break;
    default:
      if (type != 3) LogMessage("%s", "Unknown v-buffer type");
      type = 3;
      {
        const int budget = staticPlacement ? 32000 : 8000;
        if (n <= budget / 2) instances = budget / n;
      }
      break;
  }
  dynamic_ = dynamic;
  if (dynamic && n > 4096) return false;
  if (!level.CanBeInstanced()) instances = 1;

  const int kind = level.VertexDataClass();
  Ref<VertexStaticData9> vertices;
  if (type == 5) {
    instances = 1;
    const int skinned = SkinnedKindOf(kind);
    if (skinned < 0) LogMessage("%s", "Unknown vertex declaration in the source shape");
    else vertices = engine.CreateShapeVertices(level, this, static_cast<VertexDecl>(skinned), staticPlacement, dynamic, 1);
  } else {
    switch (kind) {
      case VDSprite:
        instances = std::min(instances, engine.MaxSpriteInstances());
        if (instances <= 1) LogMessage("%s", "Error: Non instanced sprite?");
        else vertices = engine.CreateSpriteVertices(staticPlacement, dynamic, instances);
        break;
      case VDPoint:
        instances = 1;
        vertices = engine.CreatePointVertices(level, staticPlacement, dynamic);
        break;
      case VDBasic:
      case VDNormal:
      case VDUV2:
      case VDNormalUV2:
      case VDShadowVolume:
        instances = std::min(instances, kind == VDShadowVolume ? engine.MaxShadowVolumeInstances() : engine.MaxInstances());
        if (instances < 1) instances = 1;
        vertices = engine.CreateShapeVertices(level, this, static_cast<VertexDecl>(kind), staticPlacement, dynamic, instances);
        break;
      case VDNormalCustom:
        instances = 1;
        vertices = engine.CreateShapeVertices(level, this, VDNormalCustom, staticPlacement, dynamic, 1);
        break;
      default: LogMessage("%s", "Unknown vertex declaration in the source shape"); break;
    }
  }
  vertices_ = vertices;
  instances_ = instances;
  // A dynamic buffer is drawn from the engine's processor copy, which holds the basic format
  // whatever the level's materials read: the basic declaration and shaders draw it.
  if (dynamic) kind_ = VDBasic;
  else if (kind >= 0 && kind < VDCount) kind_ = static_cast<VertexDecl>(kind);
  if (!dynamic && vertices_.IsNull()) return false;
  const int sections = level.NSections();
  if (sections == 0) return true;

  AddShapeIndicesOp::Kind indexKind = AddShapeIndicesOp::Faces;
  if (kind == VDSprite && type != 5) indexKind = AddShapeIndicesOp::Sprites;
  else if (kind == VDPoint && type != 5) indexKind = AddShapeIndicesOp::Points;
  indices_ = engine.CreateShapeIndices(indexKind, level, dynamic, instances, n);
  if (indices_.IsNull()) {
    vertices_.Free();
    return false;
  }

  // Section ranges: within each section the copies of all instances follow one another.
  ranges_.Resize(sections * instances);
  AutoArray<int> starts;
  starts.Resize(sections);
  const FaceData* faces = level.GetFaces();
  const bool noFaces = !faces || faces->FaceCount() == 0;
  int start = 0, previousEnd = 0;
  const AutoArray<ShapeSection>& list = level.Sections();
  for (int j = 0; j < sections; j++) {
    const int b = list[j].beg, e = list[j].end;
    if (b < previousEnd) {
      int found = -1;
      for (int k = 0; k < j; k++) {
        if (list[k].beg == b) {
          found = k;
          break;
        }
      }
      // A section that starts inside another without sharing its start has no range of its
      // own: the level cannot be drawn from this buffer.
      if (found < 0) {
        LogMessage("%s", "Error: section overlaps another section");
        vertices_.Free();
        indices_.Free();
        return false;
      }
      start = starts[found];
    } else if (b > previousEnd) {
      // The index data holds every instance copy of a skipped-over section, one after another.
      for (int k = 0; k < j; k++) {
        if (list[k].beg >= previousEnd && list[k].end <= b) {
          start += (ranges_[k].end - ranges_[k].beg) * instances;
        }
      }
    }
    starts[j] = start;
    previousEnd = e;
    int count = 0, lowest = kNoLowest, highest = 0;
    if (noFaces) {
      count = 6 * n;
      lowest = 0;
      highest = 4 * n - 1;
    } else {
      for (int offset = b; offset < e;) {
        int next = -1;
        const int c = FaceIndexCount(*faces, offset, n, next);
        if (c > 0) {
          count += c;
          for (int m = 0; m < faces->VertexCount(offset); m++) {
            const int v = faces->Vertex(offset, m);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
          }
        }
        if (next < 0) break;
        offset = next;
      }
    }
    for (int t = 0; t < instances; t++) {
      ranges_[t * sections + j] = SectionRange{start, start + count, lowest, highest + 1};
      start += count;
    }
  }
  return true;
}
