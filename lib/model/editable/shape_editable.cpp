// Reading one editable level (Shape::LoadEditable): head, points, normals, faces merged into
// shared vertices, the tag block (selections, properties, mass, keyframes, the second UV set,
// material colours) and the resolution. Every value that could break drawing is checked;
// what can be repaired is repaired and reported, what cannot fails the level.

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "model/editable/editable_level.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/property_index.hpp"
#include "model/shape.hpp"
#include "model/special_levels.hpp"
#include "render_base/texture_bank.hpp"

namespace editable {

// Gives two independent bits that match the treatment argument of Shape::LoadEditable: 1 replaces
// every normal by (0, 1, 0), 2 drops the UV values. Graphical levels get 0, shadow volumes lose
// only UVs, the range around 11000 to 11999 loses only normals, and the listed special levels lose
// both.
int TreatmentOf(float r) {
  if (r <= Resolution::kGraphicalLimit) return 0;
  static const float kGeometryLike[] = {
      Resolution::kGeometry,     Resolution::kMemory,       Resolution::kLandContact,       Resolution::kRoadway,
      Resolution::kPaths,        Resolution::kHitpoints,    Resolution::kViewGeometry,      Resolution::kFireGeometry,
      Resolution::kViewCargoGeometry, Resolution::kViewPilotGeometry, Resolution::kViewGunnerGeometry};
  for (float g : kGeometryLike) {
    if (ResolutionEquals(r, g)) return 3;
  }
  if (IsShadowVolumeResolution(r)) return 2;
  if (r > 10999.999f && r < 11999.001f) return 1;
  return 0;
}

// Reads up to and including the zero byte. When the data ends first, the text read so far is
// returned, so callers must test the stream themselves.
std::string ReadZeroText(QIStream& in) {
  constexpr size_t kKept = 4095;
  std::string text;
  for (;;) {
    const int c = in.GetByte();
    if (c < 0) {
      LogMessage("File read error");
      break;
    }
    if (c == 0) break;
    // Past 4095 characters the bytes are still consumed but no longer kept. Stopping here would
    // leave the rest of the text to be read as the next field.
    if (text.size() >= kKept) {
      ReportMessage("String overflow: %s", text.c_str());
      continue;
    }
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// Reads a tag's name and body size and leaves the stream at the first body byte. False ends the
// caller's tag loop; size is then untouched, but name may already have changed.
bool ReadEditableTagHead(QIStream& in, std::string& name, uint32_t& size) {
  if (in.fail()) return false;
  const int first = in.GetByte();
  if (first < 0) return false;
  name.clear();
  // A first byte of 1 announces a zero-terminated name of free length. Any other value is already
  // the first character of a fixed 64-byte name field.
  if (first == 1) {
    constexpr size_t kKept = 1024;
    for (;;) {
      const int c = in.GetByte();
      if (c <= 0) break;
      if (name.size() >= kKept) {
        ReportMessage("Too long tag (selection) name %s", name.c_str());
        continue;
      }
      name.push_back(static_cast<char>(c));
    }
  } else {
    char field[64];
    field[0] = static_cast<char>(first);
    in.Read(field + 1, sizeof(field) - 1);
    // A name may fill all 64 bytes without a terminator, so the length is bounded by the field.
    name.assign(field, strnlen(field, sizeof(field)));
  }
  uint32_t bytes = 0;
  in.Read(&bytes, 4);
  if (in.fail()) return false;
  size = bytes;
  return true;
}

}  // namespace editable

namespace {

// The positions all keyframes of one level may hold together (16 Mi vertices, 192 MiB).
constexpr int64_t kMaxKeyframeVertices = int64_t(1) << 24;

using editable::kMaxPoints;

// One corner as the file stores it: indices into the points and normals of this level, plus its
// pair of UV set 0.
struct Corner {
  int32_t point = 0;
  int32_t normal = 0;
  float u = 0.0f;
  float v = 0.0f;
};

// A face in file corner order. The record has room for four corners whatever n says, and only the
// first n are checked against the points and normals.
struct FileFace {
  int32_t n = 0;
  Corner corners[4];
  uint32_t flags = 0;
  std::string texture;
  std::string material;
};

// The five messages a level may write about its points, faces, normals and UV values.
struct MessageBudget {
  int left = 5;
  // False only silences the message; callers still repair the value and set warning_. Test any
  // other condition before calling, because each successful call uses up one of the five.
  bool Take() {
    if (left <= 0) return false;
    left--;
    return true;
  }
};

uint32_t ReadU32(QIStream& in) {
  // Starts at zero so that a read delivering nothing gives 0 instead of an undefined value. A real
  // 0 looks the same, so failure must be taken from the stream.
  uint32_t v = 0;
  in.Read(&v, 4);
  return v;
}

int32_t ReadI32(QIStream& in) {
  return static_cast<int32_t>(ReadU32(in));
}

float ReadF32(QIStream& in) {
  return std::bit_cast<float>(ReadU32(in));
}

// Changes only A to Z, whatever the locale. Names differing only in case thus become one key in
// the texture map of Step 8.
void LowerAscii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

std::string FixedText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}

// The finite tests reject NaN and infinity; the limit is strict, so exactly 100000 is already bad.
bool GoodUV(float u, float v) {
  return std::isfinite(u) && std::isfinite(v) && std::fabs(u) < 100000.0f && std::fabs(v) < 100000.0f;
}

// The position a stored corner takes from a file corner: a triangle swaps 0 and 1, a quad 0
// with 1 and 2 with 3, any other count reverses the list. The map is its own inverse.
int StoredCorner(int k, int n) {
  // Turns the winding round: a quad's slots 0 to 3 receive file corners 1, 0, 3, 2, which is the
  // ring 0, 3, 2, 1. Step 8 and the #UVSet# tag must both use this map, or second-set pairs would
  // land on the wrong corners.
  if (n == 3) return k == 0 ? 1 : k == 1 ? 0 : 2;
  if (n == 4) return k ^ 1;
  return n - 1 - k;
}

// The clip flags of a point's file flags; hidden points are marked apart.
uint32_t ConvertPointFlags(uint32_t f, bool& hidden) {
  hidden = false;
  // The mask is the exact complement of the invalid bits 0xF000CC00 tested in Step 4. Without a
  // known flag the result is the plain 0x3F.
  if (!(f & 0x0FFF33FFu)) return 0x3F;
  uint32_t clip = (f & 0x1) ? 0x13F : (f & 0x2) ? 0x23F : (f & 0x4) ? 0x43F : (f & 0x8) ? 0x83F : 0x3F;
  if (f & 0x100) {
    clip |= 0x1000;
  } else if (f & 0x200) {
    clip |= 0x2000;
  }
  // Within each group the first matching bit wins. These constants occupy bits 20 to 27, the same
  // field as the user value below: 0x0C800000 is 200 there and 0x0C900000 is 201, the two values
  // Step 8 treats specially.
  if (f & 0x10) {
    clip |= 0x0C800000;
  } else if (f & 0x40) {
    clip |= 0x0CB00000;
  } else if (f & 0x80) {
    clip |= 0x0CA00000;
  } else if (f & 0x20) {
    clip |= 0x0C900000;
  }
  if (f & 0x1000) {
    clip |= 0x4000;
  } else if (f & 0x2000) {
    clip |= 0x8000;
  }
  const uint32_t user = (f >> 16) & 0xFF;
  if (user) clip |= user << 20;
  hidden = (f & 0x1000000) != 0;
  return clip;
}

// The face lighting value and special flags of a face's file flags.
void ConvertFaceFlags(uint32_t f, uint32_t& lighting, uint32_t& special) {
  // Lighting uses bits 20 to 27, the same place as in a point's clip flags, so Step 8 can combine
  // the two directly.
  lighting = 0;
  special = 0;
  if (!(f & 0xFF3FF3BFu)) return;
  if (f & 0x1) {
    lighting = 0x0C800000;
  } else if (f & 0x2) {
    lighting = 0x0C900000;
  } else if (f & 0x4) {
    lighting = 0x0CB00000;
  }
  if (f & 0x8) special |= 0x40;
  if (f & 0x10) special |= 0x20;
  // A non-zero value in the top seven bits replaces the lighting chosen above. For example
  // 0x02000000 gives 1, stored as 0x00100000.
  if (f >> 25) lighting = (f >> 25) << 20;
  // File bits 8 and 9 move to bits 26 and 27, so 0x300 becomes 0x0C000000. Step 11 keeps these
  // bits for the level only if all its faces have them.
  special |= ((f >> 8) & 0x3) << 26;
}

// Only s is lowered while comparing, so tail must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++) {
    char c = s[s.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// A texture whose file is ".taa" (not a "_co" texture and not a procedural "\000" name).
bool IsAlphaTestedTaa(const char* name) {
  const std::string s(name);
  const size_t dot = s.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = s.substr(dot);
  const std::string base = s.substr(0, dot);
  if (!EndsWithNoCase(ext, ".taa") || ext.size() != 4) return false;
  if (EndsWithNoCase(base, "_co")) return false;
  // The search is for a backslash followed by three zero digits as text, not for a zero byte.
  return s.find("\\000") == std::string::npos;
}

// Names a level for messages. Without a model, or with an index outside its levels, the result is
// the bare number, such as #3.
std::string LevelText(const LODShape* model, int index) {
  if (model && index >= 0 && index < model->NLevels()) return ResolutionName(model->Resolution(index));
  char text[32];
  std::snprintf(text, sizeof(text), "#%d", index);
  return text;
}

const char* ModelText(const LODShape* model) {
  return model ? model->GetName().CStr() : "";
}

}  // namespace

// Returns the level's resolution, or -1.0f when the level cannot be used. A failed level may be
// partly built, so the caller must not draw it. massPoints is written only by a #Mass# tag. The
// steps depend on their order: faces need checked points and normals, and tags need the finished
// vertex and face tables.
float Shape::LoadEditable(QIStream& in, bool mirror, int containerVersion, int treatment,
                          AutoArray<float>& massPoints, LODShape* model, int levelIndex) {
  const int64_t start = in.Tell();
  MessageBudget budget;
  warning_ = false;
  // Step 1: an empty level with its vertex table; the face area is not known yet.
  if (faces_) faces_->Clear();
  sections_.Clear();
  faceProperties_.Clear();
  Data();
  faceArea_ = std::bit_cast<float>(kFaceAreaUnknownBits);

  // Step 2: the head.
  uint8_t head[28];
  // Reads the longer head first. A short ST3D level may end within these 28 bytes, which is why
  // the other branch clears the stream flags before seeking back.
  in.Read(head, sizeof(head));
  bool pointFlags = false;
  bool textNames = false;
  int32_t nPoints = 0, nNormals = 0, nFaces = 0;
  auto field = [&head](int at) {
    uint32_t v;
    std::memcpy(&v, head + at, 4);
    return v;
  };
  if (!in.fail() && (std::memcmp(head, "ST3X", 4) == 0 || std::memcmp(head, "T3DM", 4) == 0)) {
    pointFlags = true;
    // Both extended forms carry flags for points and faces; only the one starting with T stores
    // texture and material as zero-terminated text.
    textNames = head[0] == 'T';
    const uint32_t version = field(8);
    if (textNames && version != 0x100) {
      ReportMessage("Unsupported version %x", version);
      warning_ = true;
    }
    nPoints = static_cast<int32_t>(field(12));
    nNormals = static_cast<int32_t>(field(16));
    nFaces = static_cast<int32_t>(field(20));
    // The points begin where the head's own size field says, not after the 28 bytes read, so a
    // longer head is skipped correctly.
    in.Seek(start + field(4));
  } else {
    in.ClearFlags();
    in.Seek(start);
    in.Read(head, 16);
    if (in.fail() || std::memcmp(head, "ST3D", 4) != 0) {
      char magic[5] = {};
      std::memcpy(magic, head, 4);
      // Bytes outside printable ASCII become question marks in the message; a zero byte simply
      // ends the text.
      for (char& c : magic) {
        if (c != 0 && (c < 32 || c > 126)) c = '?';
      }
      WarningMessage("Bad file format (%s).", magic);
      return -1.0f;
    }
    nPoints = static_cast<int32_t>(field(4));
    nNormals = static_cast<int32_t>(field(8));
    nFaces = static_cast<int32_t>(field(12));
  }
  // The counts are signed in the file. A negative one is treated as none, which keeps the size
  // calculations below from going negative.
  nPoints = std::max(nPoints, 0);
  nNormals = std::max(nNormals, 0);
  nFaces = std::max(nFaces, 0);
  // A point beyond the vertex limit would take a vertex index of 32767 or more.
  if (nPoints > kMaxPoints) {
    WarningMessage("Error: %s: Too many vertices", ModelText(model));
    return -1.0f;
  }

  // Steps 3 and 4: the points. Storage grows with what the data holds, not with the counts.
  const int64_t rest = in.RestSize();
  const int pointBytes = pointFlags ? 16 : 12;
  AutoArray<Vector3> points;
  AutoArray<uint32_t> pointClip;
  AutoArray<uint8_t> pointHidden;
  // For example, a count of 30000 with 1600 bytes left and 16-byte points reserves room for 100
  // points.
  const int reservePoints = static_cast<int>(std::min<int64_t>(nPoints, rest / pointBytes));
  points.Reserve(reservePoints);
  pointClip.Reserve(reservePoints);
  pointHidden.Reserve(reservePoints);
  for (int i = 0; i < nPoints; i++) {
    float xyz[3];
    in.Read(xyz, sizeof(xyz));
    uint32_t flags = 0;
    if (pointFlags) flags = ReadU32(in);
    // Leaves the stream failed on purpose: the normal and face loops then stop at once and Step 12
    // rejects the level.
    if (in.fail()) break;
    Vector3 p(xyz[0], xyz[1], xyz[2]);
    // Negating both x and z is a half turn about the y axis, not a reflection, so the winding of
    // faces stays valid. Normals and keyframe positions must be turned the same way.
    if (mirror) p = Vector3(-p.x, p.y, -p.z);
    bool hidden = false;
    uint32_t clip = 0x3F;
    if (pointFlags) {
      if (flags & 0xF000CC00u) {
        if (budget.Take()) ReportMessage("Point %d: Invalid point flags %x.", i, flags);
        warning_ = true;
        // One unknown bit discards all flags of the point, so it is converted as a plain, visible
        // point.
        flags = 0;
      }
      clip = ConvertPointFlags(flags, hidden);
    }
    // The three arrays run in parallel and are indexed by file point number.
    points.Add(p);
    pointClip.Add(clip);
    pointHidden.Add(hidden ? 1 : 0);
  }
  const int pointsRead = points.Size();

  // Step 5: the normals.
  AutoArray<Vector3> normals;
  normals.Reserve(static_cast<int>(std::min<int64_t>(nNormals, std::max<int64_t>(in.RestSize(), 0) / 12)));
  for (int i = 0; i < nNormals; i++) {
    float xyz[3];
    in.Read(xyz, sizeof(xyz));
    if (in.fail()) break;
    Vector3 n(xyz[0], xyz[1], xyz[2]);
    if (mirror) n = Vector3(-n.x, n.y, -n.z);
    if (treatment & 1) n = Vector3(0, 1, 0);
    normals.Add(n);
  }

  // Step 6: the face records.
  // std::vector: the records hold std::string, which must not be moved bytewise.
  std::vector<FileFace> fileFaces;
  // The smallest record each form can have: four corners of 16 bytes and the count make 68. The
  // text form adds 4 bytes of flags and two empty texts, giving 74; the others add a 32-byte name,
  // and flags where present, giving 100 or 104.
  const int minFaceBytes = textNames ? 74 : pointFlags ? 104 : 100;
  const int64_t faceRoom = std::max<int64_t>(in.RestSize(), 0) / minFaceBytes;
  fileFaces.reserve(static_cast<size_t>(std::min<int64_t>(nFaces, faceRoom)));
  for (int f = 0; f < nFaces && !in.fail(); f++) {
    FileFace face;
    if (!textNames) {
      char name[32];
      in.Read(name, sizeof(name));
      face.texture = FixedText(name, sizeof(name));
    }
    face.n = ReadI32(in);
    // All four corners are read even for a triangle, because the record has a fixed layout here.
    for (Corner& c : face.corners) {
      c.point = ReadI32(in);
      c.normal = ReadI32(in);
      c.u = ReadF32(in);
      c.v = ReadF32(in);
    }
    if (pointFlags) face.flags = ReadU32(in);
    if (textNames) {
      face.texture = editable::ReadZeroText(in);
      face.material = editable::ReadZeroText(in);
    }
    if (in.fail()) break;
    LowerAscii(face.texture);
    LowerAscii(face.material);
    // A face record holds four corners; every corner in use must name a point and a normal
    // that were read.
    if (face.n < 0 || face.n > 4) {
      ReportMessage("%s: Face %d has %d corners (0 to 4 can be stored) - level not loaded", ModelText(model), f,
                    face.n);
      return -1.0f;
    }
    for (int k = 0; k < face.n; k++) {
      const Corner& c = face.corners[k];
      if (c.point < 0 || c.point >= pointsRead || c.normal < 0 || c.normal >= normals.Size()) {
        ReportMessage("%s: Face %d, corner %d: point %d or normal %d outside the %d points and %d normals read - level "
                      "not loaded",
                      ModelText(model), f, k, c.point, c.normal, pointsRead, normals.Size());
        return -1.0f;
      }
    }
    // These are exactly the bits ConvertFaceFlags does not know. As with points, one of them drops
    // all flags of the face.
    if (face.flags & 0xC00C40u) {
      if (budget.Take()) ReportMessage("Face %d, Invalid face flags %x", f, face.flags);
      warning_ = true;
      face.flags = 0;
    }
    bool badUV = false;
    for (int k = 0; k < 4; k++) {
      Corner& c = face.corners[k];
      // Clearing before the checks means that levels without UVs never report bad or large values.
      if (treatment & 2) c.u = c.v = 0.0f;
      // The slots past the face's corners hold whatever the file left there: cleared, not reported.
      if (k >= face.n) {
        if (!GoodUV(c.u, c.v)) c.u = c.v = 0.0f;
        continue;
      }
      if (!GoodUV(c.u, c.v)) {
        // Only the first bad corner of a face is reported, but each bad corner is set to 0.
        if (!badUV) {
          if (budget.Take()) {
            ReportMessage("Face %d, point %d, face points %d,%d,%d - invalid uv %g,%g", f, c.point,
                          face.corners[0].point, face.corners[1].point, face.corners[2].point, c.u, c.v);
          }
          warning_ = true;
        }
        badUV = true;
        c.u = c.v = 0.0f;
      }
      // Large but valid values are kept. At 150, for instance, the face loads unchanged with a
      // warning.
      if (std::fabs(c.u) > 100.0f || std::fabs(c.v) > 100.0f) {
        ReportMessage("Warning: UV coordinate on point %d is too big UV(%f, %f) - the UV compression may produce "
                      "inaccurate results",
                      c.point, c.u, c.v);
        warning_ = true;
      }
    }
    fileFaces.push_back(std::move(face));
  }

  // Step 7: the range of UV set 0.
  float minU = FLT_MAX, minV = FLT_MAX, maxU = -FLT_MAX, maxV = -FLT_MAX;
  for (const FileFace& face : fileFaces) {
    for (int k = 0; k < face.n; k++) {
      minU = std::min(minU, face.corners[k].u);
      minV = std::min(minV, face.corners[k].v);
      maxU = std::max(maxU, face.corners[k].u);
      maxV = std::max(maxV, face.corners[k].v);
    }
  }
  // Without a single used corner the minimum is still above the maximum, and the range falls back
  // to 0 to 1.
  if (minU > maxU) minU = 0.0f, maxU = 1.0f;
  if (minV > maxV) minV = 0.0f, maxV = 1.0f;
  // Set before any vertex is added, since the UV values are stored packed relative to this range.
  // The second set keeps the same order.
  data_->uv[0].SetRange(minU, minV, maxU, maxV);

  pointToVertex_.Resize(pointsRead);
  // -1 marks a point no face has used yet; Step 10 finds the leftovers by it.
  for (int i = 0; i < pointsRead; i++) pointToVertex_[i] = -1;
  vertexToPoint_.Clear();

  // Step 8: the faces.
  std::unordered_map<std::string, Ref<Texture>> textureByName;
  AutoArray<int> faceToFile;
  FaceData& faceData = Faces();
  faceData.Reserve(static_cast<int>(fileFaces.size()) * 10);
  // One mask is narrowed by AND and so starts with all bits set; the other is widened by OR and
  // starts empty. Step 11 needs both.
  uint32_t allFaces = ~0u;
  uint32_t anyFace = 0;
  // Until the unused points have their vertices, vertices are only added.
  BeginVertexMerging();
  // Ends merging on the early returns as well. On the normal path EndVertexMerging is called
  // explicitly after Step 10 and again here, so it must tolerate a second call.
  struct MergingScope {
    Shape* level;
    ~MergingScope() { level->EndVertexMerging(); }
  } merging{this};
  for (int f = 0; f < static_cast<int>(fileFaces.size()); f++) {
    const FileFace& face = fileFaces[f];
    Ref<Texture> texture;
    // The default texture is used only when both names are empty. A face with a material but no
    // texture name keeps a null texture.
    if (face.texture.empty() && face.material.empty()) {
      texture = GetDefaultTexture();
      if (texture && textures_.Find(texture) < 0) textures_.Add(texture);
    } else if (!face.texture.empty()) {
      Ref<Texture>& slot = textureByName[face.texture];
      // Each name is loaded once and shared. A failed load leaves the slot empty, so the next face
      // with that name tries again.
      if (!slot) {
        slot = LoadTextureByName(face.texture.c_str());
        if (slot) textures_.Add(slot);
      }
      texture = slot;
    }
    FaceProperties props;
    props.texture = texture;
    uint32_t lighting = 0, special = 0;
    ConvertFaceFlags(face.flags, lighting, special);
    // Stays true for a face without corners, which therefore also receives the hidden flag
    // 0x400000 below.
    bool allHidden = true;
    int minUser = 0x7FFFFFFF;
    bool normalMessage = false;
    int stored[4];
    bool onSurface = false;
    for (int k = 0; k < face.n; k++) {
      const Corner& c = face.corners[k];
      if (!pointHidden[c.point]) allHidden = false;
      uint32_t clip = pointClip[c.point];
      // Matches only the clip value that point flag 0x1 produces; the other three choices give
      // 0x200, 0x400 or 0x800 in this field.
      if ((clip & 0xF00) == 0x100) onSurface = true;
      if (lighting != 0) {
        const uint32_t user = (clip >> 20) & 0xFF;
        if (user != 0) {
          // The face's lighting replaces the point's value, raised by 20 or 40 for points of 200
          // or 201. A face of 200 with a point of 200 gives 220, stored as 0x0DC00000.
          const uint32_t add = user == 200 ? 20 : user == 201 ? 40 : 0;
          clip = (clip & ~0x0FF00000u) | ((lighting + (add << 20)) & 0x0FF00000u);
        } else {
          clip |= lighting;
        }
      }
      const uint32_t fog = clip & 0xC000;
      if (fog == 0x4000 || fog == 0x8000) clip &= ~0x2u;
      // Taken after the lighting is merged in. The minimum is non-zero only if every corner
      // carries a value, and that is what the old-style message below reports.
      minUser = std::min(minUser, static_cast<int>((clip >> 20) & 0xFF));
      // A reference on purpose: a repaired normal is written back to the shared array, so later
      // corners naming it find a good one and do not report it again.
      Vector3& normal = normals[c.normal];
      const bool finite = std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z);
      if (!finite || std::fabs(normal.x) >= 1.5f || std::fabs(normal.y) >= 1.5f || std::fabs(normal.z) >= 1.5f) {
        if (!normalMessage && budget.Take()) {
          ReportMessage("Face %d, point %d, face points %d,%d,%d - invalid normal %g,%g,%g", f, c.point,
                        face.corners[0].point, face.corners[1].point, face.corners[2].point, normal.x, normal.y,
                        normal.z);
        }
        normalMessage = true;
        warning_ = true;
        normal = Vector3(0, 1, 0);
      } else if (normal.SquareSize() < 0.01f) {
        if (!normalMessage && budget.Take()) {
          ReportMessage("Warning: %s:%s Face %d, point %d, face points %d,%d,%d - very small normal %g,%g,%g",
                        ModelText(model), LevelText(model, levelIndex).c_str(), f, c.point, face.corners[0].point,
                        face.corners[1].point, face.corners[2].point, normal.x, normal.y, normal.z);
        }
        normalMessage = true;
        warning_ = true;
      }
      const int vertex = AddVertexMerged(points[c.point], normal, clip, c.u, c.v, &vertexToPoint_, c.point, 0.0001f,
                                         0.01f);
      // Vertex indices are stored as 16-bit signed values in the tables below, so the level is
      // given up before an index could overflow.
      if (vertex >= 32767) {
        WarningMessage("Error: %s: Too many vertices", ModelText(model));
        return -1.0f;
      }
      vertexToPoint_[vertex] = static_cast<int16_t>(c.point);
      // A point split by differing normals, UVs or flags has several vertices; this table keeps
      // the last one stored, while vertexToPoint_ holds the point of each vertex.
      pointToVertex_[c.point] = static_cast<int16_t>(vertex);
      stored[StoredCorner(k, face.n)] = vertex;
    }
    if (!face.material.empty()) {
      props.material = GTexMaterialBank().New(TexMaterialKey(face.material.c_str()));
    }
    // Without corners minUser would still hold its huge starting value, hence the test of n.
    if (face.n > 0 && minUser != 0) {
      ReportMessage("Old style material flags used - %d (with texture %s)", minUser,
                    texture ? texture->GetName().CStr() : "<null>");
      warning_ = true;
    }
    if (onSurface) special |= 0x12;
    // A material with a through shader decides alone; the texture is then not asked about
    // transparency, alpha or animation.
    if (props.material && props.material->IsThroughShader()) {
      special |= 0x200;
    } else if (texture) {
      texture->LoadHeaders();
      if (texture->IsTransparent()) special |= 0x20100;
      if (texture->IsAlpha()) special |= 0x200;
      if (texture->GetAnimation()) special |= 0x10000;
      if (IsAlphaTestedTaa(texture->GetName().CStr())) special |= 0x20000;
    }
    if (allHidden) special |= 0x400000;
    if (treatment & 2) special = (special & ~0xC000u) | 0x2000;
    props.special = special;
    allFaces &= special;
    anyFace |= special;
    special_ |= special;
    // Geometry, properties and faceToFile must grow together, one entry per face. The file's faces
    // come first and in file order, which lets the tag block use a file face number directly.
    faceData.Add(stored, face.n);
    faceProperties_.Add(props);
    faceToFile.Add(f);
  }

  // Step 9: a face of a multi-pass material is drawn once more for every further pass.
  const int builtFaces = faceProperties_.Size();
  {
    int offset = 0;
    AutoArray<int> offsets;
    // Face records vary in length, so their offsets are collected by walking the list. Copies are
    // only appended, and the offsets of the original faces stay valid meanwhile.
    for (int f = 0; f < builtFaces; f++, offset = faceData.Next(offset)) offsets.Add(offset);
    for (int f = 0; f < builtFaces; f++) {
      TexMaterial* first = faceProperties_[f].material;
      if (!first) continue;
      // A chain that comes back to a material it holds ends there, a long one at the depth cap.
      AutoArray<TexMaterial*> chain;
      first->GetPassChain(chain);
      if (chain.Size() < 2) continue;
      int corners[4];
      const int n = faceData.VertexCount(offsets[f]);
      for (int k = 0; k < n; k++) corners[k] = faceData.Vertex(offsets[f], k);
      // Pass 0 is the face itself. A chain of three materials therefore appends two copies, each
      // pointing back to the same file face.
      for (int p = 1; p < chain.Size(); p++) {
        FaceProperties copy = faceProperties_[f];
        copy.material = chain[p];
        faceData.Add(corners, n);
        faceProperties_.Add(copy);
        faceToFile.Add(faceToFile[f]);
      }
      if (chain.Size() > 2) {
        ReportMessage("More than 2-pass material used - %s (%d passes)", first->GetName().CStr(), chain.Size());
        warning_ = true;
      }
    }
    faceData.Compact();
    faceProperties_.Realloc(faceProperties_.Size());
  }

  // Step 10: points no face uses keep a vertex of their own.
  for (int p = 0; p < pointsRead; p++) {
    if (pointToVertex_[p] != -1) continue;
    // Selections, keyframes and masses are stored per point, and the first two reach the level
    // through its vertices; without this vertex an unused point would be lost to them.
    const int vertex = AddVertexMerged(points[p], Vector3(), pointClip[p], 0.0f, 0.0f, &vertexToPoint_, p, 0.0001f,
                                       0.01f);
    if (vertex >= 32767) {
      WarningMessage("Error: %s: Too many vertices", ModelText(model));
      return -1.0f;
    }
    vertexToPoint_[vertex] = static_cast<int16_t>(p);
    pointToVertex_[p] = static_cast<int16_t>(vertex);
  }
  while (vertexToPoint_.Size() < nVertices_) vertexToPoint_.Add(-1);
  // Ended before the tag block and the sorting, which can duplicate or reorder vertices.
  EndVertexMerging();

  // Step 11: the level's flags and hints.
  special_ = (anyFace & 0x10302u) | (faceData.FaceCount() > 0 ? allFaces & 0x0C000020u : 0u);
  RecalculateHints();

  // Step 12.
  if (in.fail()) {
    WarningMessage("Bad object.");
    Clear();
    return -1.0f;
  }
  ReserveExact();
  pointToVertex_.Realloc(pointToVertex_.Size());
  vertexToPoint_.Realloc(vertexToPoint_.Size());
  CalculateClampFlags();
  // Emptied first so that the planes are built from the vertices just loaded.
  planes_.Resize(0);
  EnsurePlanes();
  RecalculateBounds();
  CalculateColour();

  // Step 13: the tag block.
  char magic[4];
  in.Read(magic, 4);
  if (in.fail()) {
    WarningMessage("Error loading tag");
    return -1.0f;
  }
  if (std::memcmp(magic, "TAGG", 4) != 0) {
    WarningMessage("Bad format");
    return -1.0f;
  }
  namedSel_.Clear();
  const int fileFaceCount = static_cast<int>(fileFaces.size());
  // Taken after the face data was compacted. Later vertex replacements keep each face's corner
  // count, so these offsets hold for the whole tag block.
  AutoArray<int> faceOffsets;
  FaceOffsets(faceOffsets);
  std::string name;
  uint32_t size = 0;
  int64_t keyframeVertices = 0;
  PropertyIndex properties(*this);
  while (editable::ReadEditableTagHead(in, name, size)) {
    if (name == "#EndOfFile#") break;
    const int64_t bodyStart = in.Tell();
    // Absolute and 64-bit: a skip lands correctly however much of the body was read, and a size
    // near the 32-bit limit does not wrap.
    const int64_t bodyEnd = bodyStart + size;
    // Tags of a fixed layout whose size says otherwise are skipped whole.
    auto sized = [&](int64_t expected) {
      // When this returns false the stream already stands behind the tag, so callers just
      // continue. Ten points, for example, need 40 bytes of masses or 124 bytes of animation.
      if (static_cast<int64_t>(size) == expected) return true;
      ReportMessage("%s: tag %s holds %u bytes where %lld are expected - skipped", ModelText(model), name.c_str(),
                    size, static_cast<long long>(expected));
      warning_ = true;
      in.Seek(bodyEnd);
      return false;
    };
    if (name == "#Mass#") {
      if (containerVersion == 0) {
        in.Seek(bodyEnd);
        continue;
      }
      if (!sized(4LL * nPoints)) continue;
      massPoints.Resize(nPoints);
      for (int i = 0; i < nPoints; i++) massPoints[i] = ReadF32(in);
    } else if (name == "#Animation#") {
      if (!sized(4 + 12LL * nPoints)) continue;
      // Each frame holds a position per vertex, which may be far more than the points the tag
      // carries: the frames of one level are capped so that a small file cannot ask for gigabytes.
      keyframeVertices += nVertices_;
      if (keyframeVertices > kMaxKeyframeVertices) {
        ReportMessage("%s: too many animation frames - frame skipped", ModelText(model));
        warning_ = true;
        in.Seek(bodyEnd);
        continue;
      }
      ShapeKeyframe frame;
      frame.time = ReadF32(in);
      AutoArray<Vector3> filePoints;
      filePoints.Resize(nPoints);
      for (int i = 0; i < nPoints; i++) {
        float xyz[3];
        in.Read(xyz, sizeof(xyz));
        filePoints[i] = mirror ? Vector3(-xyz[0], xyz[1], -xyz[2]) : Vector3(xyz[0], xyz[1], xyz[2]);
      }
      frame.points.Resize(nVertices_);
      for (int v = 0; v < nVertices_; v++) {
        const int p = vertexToPoint_[v];
        // File positions come per point and are spread to all vertices of that point. A vertex
        // without a point keeps its resting position.
        frame.points[v] = p >= 0 && p < nPoints ? filePoints[p] : Pos(v);
      }
      AddKeyframe(frame);
    } else if (name == "#UVSet#") {
      const int32_t set = ReadI32(in);
      if (set != 1) {
        // Set 0 is skipped without a message because its values were already read with the faces.
        if (set > 1) ReportMessage("Warning: Unsupported UVSet %d", set);
        in.Seek(bodyEnd);
        continue;
      }
      // The body holds one pair per corner of the file's faces, without the pass copies. Two
      // triangles and a quad give 10 pairs, so 84 bytes are expected.
      int64_t pairs = 0;
      for (int f = 0; f < fileFaceCount; f++) pairs += faceData.VertexCount(faceOffsets[f]);
      if (!sized(4 + 8 * pairs)) continue;
      if (treatment & 2) {
        ReportMessage("Warning: special LOD contains 2nd UV set.");
        warning_ = true;
      }
      // Holds one pair per vertex, and the last corner written wins. The slots array keeps each
      // corner's own pair, so that disagreements can be found afterwards.
      AutoArray<float> perVertex;
      perVertex.Resize(2 * nVertices_);
      for (float& x : perVertex) x = 0.0f;
      AutoArray<float> slots;
      slots.Resize(8 * fileFaceCount);
      for (float& x : slots) x = 0.0f;
      for (int f = 0; f < fileFaceCount; f++) {
        const int o = faceOffsets[f];
        const int n = faceData.VertexCount(o);
        bool bad = false;
        for (int k = 0; k < n; k++) {
          float u = ReadF32(in), v = ReadF32(in);
          if (!GoodUV(u, v)) {
            if (!bad) {
              if (budget.Take()) {
                auto pointOf = [&](int s) { return s < n ? VertexToPoint(faceData.Vertex(o, s)) : -1; };
                ReportMessage("Face %d, face points %d,%d,%d - invalid uv(2) %g,%g", f, pointOf(0), pointOf(1),
                              pointOf(2), u, v);
              }
              warning_ = true;
            }
            bad = true;
            u = v = 0.0f;
          }
          // Pairs come in file corner order, while the face data already has the stored order.
          const int s = StoredCorner(k, n);
          const int vertex = faceData.Vertex(o, s);
          perVertex[2 * vertex] = u;
          perVertex[2 * vertex + 1] = v;
          slots[8 * f + 2 * s] = u;
          slots[8 * f + 2 * s + 1] = v;
        }
      }
      float min1U = FLT_MAX, min1V = FLT_MAX, max1U = -FLT_MAX, max1V = -FLT_MAX;
      for (int v = 0; v < nVertices_; v++) {
        // Vertices no face uses count with their 0, 0 pair, so the range then includes zero.
        min1U = std::min(min1U, perVertex[2 * v]);
        max1U = std::max(max1U, perVertex[2 * v]);
        min1V = std::min(min1V, perVertex[2 * v + 1]);
        max1V = std::max(max1V, perVertex[2 * v + 1]);
      }
      if (nVertices_ == 0) min1U = min1V = max1U = max1V = 0.0f;
      UVSet& uv1 = data_->uv[1];
      // Old entries are dropped before the new range is set; then exactly one pair per vertex is
      // added, keeping the set in step with the vertex indices.
      uv1.Clear();
      uv1.SetRange(min1U, min1V, max1U, max1V);
      for (int v = 0; v < nVertices_; v++) uv1.Add(perVertex[2 * v], perVertex[2 * v + 1]);
      // A corner whose pair differs from its vertex's gets a vertex of that pair.
      for (int f = 0; f < fileFaceCount; f++) {
        const int o = faceOffsets[f];
        const int n = faceData.VertexCount(o);
        for (int s = 0; s < n; s++) {
          const int vertex = faceData.Vertex(o, s);
          const float u = slots[8 * f + 2 * s], v = slots[8 * f + 2 * s + 1];
          const PackedUV want = uv1.Pack(u, v);
          // Compared in packed form, so a difference too small to survive packing does not split
          // the vertex.
          if (uv1.GetPacked(vertex) == want) continue;
          int found = -1;
          // Also finds vertices duplicated for earlier corners, so corners with equal pairs share
          // one new vertex instead of making one each.
          for (int i = 0; i < nVertices_ && found < 0; i++) {
            // The tolerances of the level's own merge: 0.0001 m apart, normals within 0.01.
            if (Clip(i) != Clip(vertex) || (Norm(i) - Norm(vertex)).Size() > 0.01f) continue;
            if (data_->uv[0].GetPacked(i) != data_->uv[0].GetPacked(vertex) || uv1.GetPacked(i) != want) continue;
            if ((Pos(i) - Pos(vertex)).SquareSize() > 0.0001f * 0.0001f) continue;
            found = i;
          }
          if (found < 0) {
            found = DuplicateVertex(vertex);
            if (found >= 32767) {
              WarningMessage("Error: %s: Too many vertices", ModelText(model));
              return -1.0f;
            }
            uv1.SetPacked(found, want);
          }
          faceData.SetVertex(o, s, found);
        }
      }
      if (treatment & 2) uv1.Clear();
      if (min1U < -50.0f || min1V < -50.0f || max1U > 50.0f || max1V > 50.0f) {
        ReportMessage("Warning: Suspicious values in the UV set 1 (minU=%f, minV=%f, maxU=%f, maxV=%f). The UV set may "
                      "appear broken because of the compression.",
                      min1U, min1V, max1U, max1V);
      }
    } else if (name == "#Property#") {
      if (!sized(128)) continue;
      // One byte longer than the file's fields and zeroed, so a text filling all 64 bytes is still
      // terminated.
      char key[65] = {}, value[65] = {};
      in.Read(key, 64);
      in.Read(value, 64);
      properties.Set(key, value);
    } else if (name == "#MaterialIndex#") {
      if (!sized(16)) continue;
      static const char* const kNames[4] = {"__ambient", "__diffuse", "__specular", "__emissive"};
      for (const char* key : kNames) {
        char text[16];
        // Each colour becomes a property of eight hex digits; a value of 255 is stored as
        // 000000ff.
        std::snprintf(text, sizeof(text), "%08x", ReadU32(in));
        properties.Set(key, text);
      }
    } else if (!name.empty() && name[0] == '#') {
      in.Seek(bodyEnd);
    } else {
      // A selection holds one byte per point, then one per file face: 8 points and 6 faces need 14
      // bytes. The indexing below relies on this exact size.
      if (static_cast<int64_t>(size) != static_cast<int64_t>(nPoints) + fileFaceCount) {
        ReportMessage("Invalid named selection %s", name.c_str());
        warning_ = true;
        in.Seek(bodyEnd);
        continue;
      }
      if (!name.empty() && (name[0] == '-' || name[0] == '.')) {
        in.Seek(bodyEnd);
        continue;
      }
      AutoArray<uint8_t> bytes;
      bytes.Resize(static_cast<int>(size));
      in.Read(bytes.Data(), size);
      if (in.fail()) break;
      AutoArray<IndexSelection::WeightedIndex> selPoints;
      for (int v = 0; v < nVertices_; v++) {
        const int p = vertexToPoint_[v];
        const uint8_t b = p >= 0 && p < nPoints ? bytes[p] : 0;
        // The stored weight runs against the file byte: 1 gives 255, 255 gives 1, and 0 means not
        // selected. All vertices split from one point get the same weight.
        if (b) selPoints.Add(IndexSelection::WeightedIndex{static_cast<int16_t>(v), static_cast<uint8_t>(256 - b), 0});
      }
      AutoArray<int16_t> selFaces;
      // Face indices of selections are 16-bit.
      for (int f = 0; f < faceToFile.Size() && f <= 0x7FFF; f++) {
        // Going through faceToFile selects the extra pass copies together with the face they came
        // from.
        if (bytes[nPoints + faceToFile[f]]) selFaces.Add(static_cast<int16_t>(f));
      }
      AddNamedSel(NamedSelection(name.c_str(), selPoints.Data(), selPoints.Size(), selFaces.Data(), selFaces.Size()));
    }
  }
  // The tag loop may have ended on a failed read; the flags are cleared so that the resolution can
  // still be tried.
  in.ClearFlags();

  // Step 14.
  if (keyframes_.Size() > 0 && std::atoi(GetProperty("keyframe").CStr()) == 0) {
    ReportMessage("Key frame animation, no 'keyframe' property");
    warning_ = true;
  }
  // Step 15.
  if (treatment == 0) SortVertices();
  // Step 16.
  ReserveExact();
  float resolution = 0.0f;
  uint32_t raw = 0;
  // Only a full four bytes count. If the resolution is missing the result is 0, which stays
  // distinct from the -1.0f of a failed level.
  if (in.Read(&raw, 4) == 4) resolution = std::bit_cast<float>(raw);
  // Reaching the end of the data here is no error, so the caller gets the stream back without a
  // failure flag.
  in.ClearFlags();
  return resolution;
}
