#pragma once

// TLVertexTable: the transformed vertices of one level being drawn in software: per vertex a
// camera-space position, 32-bit flags and a screen vertex (screen position, depth, reciprocal
// z, two packed colours and two texture-coordinate pairs). Flag bits 0..5 are the clip codes
// against the camera's view volume (see polygon_clip.hpp), bits 0x0FFFFF00 the level's hints
// (0x100 on the surface, 0x200 under it, 0x400 above it).
//
// The three arrays take their storage from three shared static blocks of 1,024 vertices each
// while those are free, and from the heap otherwise, so that a usual software draw allocates
// nothing.
//
// Main thread only.

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/math/color.hpp"
#include "core/math/vector3.hpp"
#include "core/memory/mem_alloc.hpp"
#include "render_base/detail_raise.hpp"

class AnimationContext;
class Camera;
class Matrix4P;
class Shape;

constexpr uint32_t kClipCodeMask = 0x3Fu;
constexpr uint32_t kClipUserAndHints = 0x0FFFFF00u;

struct MaterialLighting;
class LightList;

struct TLVertex {
  // Screen x and y, depth and the reciprocal of the camera-space z.
  float x = 0.0f, y = 0.0f, z = 0.0f, rhw = 1.0f;
  PackedColor color;
  PackedColor specular;  // its alpha carries the fog factor
  float t[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // u, v of the first pair, u, v of the second
};

// The storage of one of the table's arrays: a static block of `Bytes` bytes shared by every
// table while it is free (one array holds it at a time), the heap otherwise.
template <int Block, int Bytes>
class MemAllocTLShared : public MemAllocFixedBlock<MemAllocTLShared<Block, Bytes>> {
  friend class MemAllocFixedBlock<MemAllocTLShared>;

public:
  static constexpr int kMinGrow = 32;
  static constexpr int kBytes = Bytes;

  MemAllocTLShared() = default;
  MemAllocTLShared(const MemAllocTLShared&) : MemAllocFixedBlock<MemAllocTLShared>() {}
  MemAllocTLShared& operator=(const MemAllocTLShared&) { return *this; }

  // Whether this block is held by an array now.
  static bool InUse() { return inUse_; }
  static bool Holds(const void* block) { return block == static_cast<const void*>(storage_); }

private:
  static constexpr size_t kBlockBytes = Bytes;
  static unsigned char* BlockStorage() { return storage_; }
  static bool& BlockTaken() { return inUse_; }

  alignas(16) static inline unsigned char storage_[Bytes];
  static inline bool inUse_ = false;
};

// The shared lighting records prepared at start-up: the default one (emissive black, ambient
// and diffuse white), a second default, and a bright one (emissive 0.25, ambient and diffuse
// 14).
const MaterialLighting& DefaultMaterialLighting();
const MaterialLighting& DefaultMaterialLighting2();
const MaterialLighting& BrightMaterialLighting();
// Setting a lighting record up: specular black and power 0; or from a colour: emissive black,
// ambient and diffuse the colour, flags and forced diffuse 0.
void InitMaterialLighting(MaterialLighting& m);
void InitMaterialLighting(MaterialLighting& m, const Color& color);

// What the scene gives the software lighting of one draw.
struct TLLightingScene {
  // The main light: the direction towards it (the orientation passed to Light takes it into
  // model space), and its colours, which prepare the record's ambient and diffuse terms.
  Vector3 toLight{0.0f, 1.0f, 0.0f};
  Color ambient{1.0f, 1.0f, 1.0f, 1.0f};
  Color diffuse{0.0f, 0.0f, 0.0f, 1.0f};
  // The engine's colour factor (emissive colours are multiplied by it) and colour factors
  // (point lights).
  float colorFactor = 1.0f;
  Color colorFactors{1.0f, 1.0f, 1.0f, 1.0f};
  // The light factors of the light list's lights (the second with record flag 0x200000).
  float lightFactor = 1.0f;
  float secondLightFactor = 1.0f;
  // Fog: the horizontal and vertical view factors and the fog table (0 no fog .. 255 full fog
  // for a squared distance); no table: no fog.
  float fogFactorX = 1.0f, fogFactorY = 1.0f;
  int (*fogTable)(float distance2) = nullptr;
  // Point-light lighting: the camera's projection factors, its light-point factor, the
  // engine's screen size, the light-point colour.
  float projectionX = 1.0f, projectionY = 1.0f;
  float lightPointFactor = 1.0f;
  float screenSize = 640.0f;
  Color lightPointColor{1.0f, 1.0f, 1.0f, 1.0f};
};

// The camera-space clip codes of a point (bit 1 near, 2 far, 4 z < -x, 8 z < x, 0x10 z < y,
// 0x20 z < -y) for the camera's near and far distances.
uint32_t CameraClipCodes(const Vector3& p, float nearDist, float farDist);
uint32_t CameraClipCodes(const Vector3& p, const Camera& camera);

class TLVertexTable {
public:
  int NVertices() const { return positions_.Size(); }
  // Frees the three arrays (their shared blocks become free again).
  void Clear() {
    positions_.Clear();
    flags_.Clear();
    vertices_.Clear();
    projected_ = 0;
  }
  // Drops the vertices from index n on (those the clipper added), keeping the storage.
  void Truncate(int n) {
    if (n >= NVertices()) return;
    positions_.Resize(n);
    flags_.Resize(n);
    vertices_.Resize(n);
  }
  int Add(const Vector3& position, uint32_t flags, const TLVertex& vertex = TLVertex()) {
    positions_.Add(position);
    flags_.Add(flags);
    return vertices_.Add(vertex);
  }

  const Vector3& Pos(int i) const { return positions_[i]; }
  Vector3& SetPos(int i) { return positions_[i]; }
  uint32_t Clip(int i) const { return flags_[i]; }
  void SetClip(int i, uint32_t flags) { flags_[i] = flags; }
  const TLVertex& Vertex(int i) const { return vertices_[i]; }
  TLVertex& SetVertex(int i) { return vertices_[i]; }
  const Vector3* Positions() const { return positions_.Data(); }

  // Appends the vertex b (1 - t) + a t: position, both colours channel by channel and the
  // texture floats; flags = a's AND b's AND 0x0FFFFF00. Its index.
  int AddClipVertex(int a, int b, float t);
  // The same, with the new vertex's own clip codes against the camera ORed in.
  int AddClipVertex(int a, int b, float t, const Camera& camera);

  // ---- Transform of a whole level (tl_vertex_transform.cpp)
  // The projection: screen = camera coordinate * w * scale + offset (w = 1 / z), clamped to the
  // viewport's limits.
  struct Projection {
    float scaleX = 1.0f, scaleY = 1.0f, scaleZ = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;
    float minX = -1e10f, maxX = 1e10f, minY = -1e10f, maxY = 1e10f;
  };
  // Resets the table to the level: its hints and clip flags (a condensed array expanded), one
  // entry per vertex, and every position (from the context when it holds animated positions)
  // transformed to camera space. Levels of the obsolete camera-facing modes (hints 0x1000,
  // 0x2000) log "Obsolete" and are transformed as the others.
  void Init(const AnimationContext* context, const Shape& level, const Matrix4P& transform);
  uint32_t OrHint() const { return orHint_; }
  uint32_t AndHint() const { return andHint_; }
  // The clip codes of every vertex against the near and far distances: the stored flags keep
  // their hints and take the codes of the mask that their own low bits allow. Returns the OR
  // of all codes and gives their AND through andResult; a mask of 0 clears every code.
  uint32_t ClipAll(float nearDist, float farDist, uint32_t mask, uint32_t& andResult);
  // Lights every vertex of the level with a record set up from the colour (specular black,
  // power 0) whose flag word is the draw flags: the main light's ambient and diffuse terms by
  // the normal's turn to the light, the emissive colour, the fog factor, then the colour
  // normalised by its alpha; both texture pairs take the vertex's first UV pair. Levels whose
  // hints both give lighting mode 0x80000 are lit as small light points. Shadow drawing (flag
  // 0x40) is refused with "SW TL shadows no longer supported"; mixed lighting modes log "Mixed
  // SW ligting - obsolete" and are lit normally. The light list's lights are not yet added:
  // the list holds no light colours.
  void Light(const Color& color, const Matrix4P& transform, const LightList* lights, const Shape& level,
             uint32_t drawFlags, const TLLightingScene& scene);
  // Screen positions of every vertex; with clipping asked (clipFlags' low six bits) a vertex
  // with a plane bit set lands at (0.5, 0.5, 1, 1).
  void Project(const Projection& projection, uint32_t clipFlags);
  // Projection onto the screen through the camera: per vertex its pixel x, y and depth value
  // (the camera's screen projection divided by the view depth, rhw its reciprocal; a vertex not
  // in front of the near distance takes the near distance).
  void Project(const Camera& camera);
  // Valid after a projection, for the vertices there were then.
  const TLVertex& ScreenAt(int i) const { return vertices_[i]; }
  int NProjected() const { return projected_; }
  // Appends an empty entry to every array; its index.
  int AddVertex();

  // The shared blocks: 1,024 vertices each.
  static constexpr int kSharedVertices = 1024;
  using PositionStorage = MemAllocTLShared<0, kSharedVertices * 12>;
  using VertexStorage = MemAllocTLShared<1, kSharedVertices * 40>;
  using FlagStorage = MemAllocTLShared<2, kSharedVertices * 4>;
  // Whether the arrays live in the shared blocks now.
  bool UsesSharedStorage() const {
    return PositionStorage::Holds(positions_.Data()) && VertexStorage::Holds(vertices_.Data()) &&
           FlagStorage::Holds(flags_.Data());
  }

private:
  uint32_t orHint_ = 0x0FFFFF00u;
  uint32_t andHint_ = 0;
  AutoArray<Vector3, PositionStorage> positions_;
  AutoArray<TLVertex, VertexStorage> vertices_;
  AutoArray<uint32_t, FlagStorage> flags_;
  int projected_ = 0;
};

// Appends vertex k between the vertex i inside and the vertex j outside at factor t (position
// i (1 - t) + j t, flags i AND j AND 0x0FFFFF00 with k's clip codes against the camera) and
// returns k.
int InterpolateClipVertex(TLVertexTable& table, int i, int j, float t, const Camera& camera);
// The same without clip codes (the low byte stays 0).
int InterpolateClipVertexNoCodes(TLVertexTable& table, int i, int j, float t);

// True when the eye (the camera-space origin) lies on the inner side of the plane of the
// face's first three vertices; false below three vertices.
bool IsFaceFacingAway(const int16_t* face, const AutoArray<Vector3>& positions);
