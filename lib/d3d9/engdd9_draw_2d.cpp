// Two-dimensional drawing: the draw mode of a context, the shared two-dimensional vertex
// buffers, textured rectangles, clipped polygons, lines and screen sprites, all queued as fans
// of the fan queue (engdd9_objects.cpp) over the shared buffers.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/draw_2d.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/format_names.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "render/scene.hpp"
#include "render/textures/preloaded_textures.hpp"
#include "model/geometry/tl_vertex_table.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render_base/camera.hpp"
#include "render_base/poly_draw.hpp"

namespace gpu = platform::gpu;

namespace {

// The specular of rectangles and clipped polygons: no colour, full alpha. Sprites work out their
// own specular in DrawScreenSprite.
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// The colour a 2-D vertex hands the blender. Blended sections add the source as it is and keep
// the destination by one minus the source alpha, so a colour with an alpha below 1 goes
// premultiplied by it: green at alpha 0.3 is 0.3 green over 0.7 of the scene, not full green
// over it. Additive and alpha-less blending take the colour as given.
uint32_t BlendedVertexColor(uint32_t argb, uint32_t flags) {
  namespace sf = section_flags;
  // Only plain alpha blending gets past this test. Either of the other two flags wins over
  // kAlphaBlend and leaves the colour unscaled.
  if (!(flags & sf::kAlphaBlend) || (flags & (sf::kAddBlend | sf::kBlendNoAlpha))) return argb;
  const uint32_t a = argb >> 24;
  if (a == 0xFF) return argb;
  // Adding 127 before the division rounds to the nearest value: channel 128 at alpha 77 gives
  // (9856 + 127) / 255 = 39, where plain division would give 38. The product stays far below the
  // 32-bit limit.
  auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

// Colour channels interpolated one by one.
uint32_t LerpColor(uint32_t a, uint32_t b, float t) {
  // The four bytes, alpha included, are handled alike, so the channel order does not matter.
  // Halfway from 0 to 255 gives 127.5, which lround takes up to 128; the clamp keeps a rounded
  // value from spilling into the next byte.
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    const int c = std::clamp(static_cast<int>(std::lround(ca + (cb - ca) * t)), 0, 255);
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

// Every field moves linearly along the edge on the screen. The texture coordinates are
// interpolated as they stand, with no division by rhw.
ScreenVertex Lerp(const ScreenVertex& a, const ScreenVertex& b, float t) {
  ScreenVertex v;
  v.x = a.x + (b.x - a.x) * t;
  v.y = a.y + (b.y - a.y) * t;
  v.z = a.z + (b.z - a.z) * t;
  v.rhw = a.rhw + (b.rhw - a.rhw) * t;
  v.u = a.u + (b.u - a.u) * t;
  v.v = a.v + (b.v - a.v) * t;
  v.color = PackedColor(LerpColor(a.color.Value(), b.color.Value(), t));
  return v;
}

// One edge: the signed distance of a vertex (inside when >= 0).
using EdgeDistance = float (*)(const ScreenVertex&, const Rect2D&);
// All four distances are positive towards the inside, which lets ClipEdge treat the edges alike.
// With c.y = 10 and c.h = 20, a vertex at y = 5 is at -5 from the top and 25 from the bottom, so
// only the top edge cuts it.
float TopDistance(const ScreenVertex& v, const Rect2D& c) { return v.y - c.y; }
float BottomDistance(const ScreenVertex& v, const Rect2D& c) { return c.y + c.h - v.y; }
float LeftDistance(const ScreenVertex& v, const Rect2D& c) { return v.x - c.x; }
float RightDistance(const ScreenVertex& v, const Rect2D& c) { return c.x + c.w - v.x; }

// One pass of polygon clipping against a single edge. It walks the outline, keeps the inside
// vertices and adds a new one wherever the outline crosses the edge, so the order round the
// polygon is preserved. The input and output arrays must not overlap, since writing can run ahead
// of reading. Vertices beyond the capacity are dropped.
int ClipEdge(const ScreenVertex* in, int n, const Rect2D& clip, EdgeDistance distance, ScreenVertex* out, int capacity) {
  int m = 0;
  for (int i = 0; i < n; i++) {
    const ScreenVertex& a = in[i];
    // The modulo pairs the last vertex with the first, closing the outline.
    const ScreenVertex& b = in[(i + 1) % n];
    const float da = distance(a, clip);
    const float db = distance(b, clip);
    if (da >= 0.0f && m < capacity) out[m++] = a;
    // A distance of 0 counts as inside. The signs differ here, so one distance is strictly
    // negative and the sum below cannot be zero. With da = -5 and db = 15, t = 5 / 20 = 0.25, a
    // quarter of the way from a to b.
    if ((da >= 0.0f) != (db >= 0.0f) && m < capacity) {
      const float t = std::fabs(da) / (std::fabs(db) + std::fabs(da));
      out[m++] = Lerp(a, b, t);
    }
  }
  return m;
}

// The bits must match the edge table in ClipPolygon2D. The comparisons are strict, so a vertex
// exactly on an edge has no bit set, in agreement with the distance functions, which count 0 as
// inside.
int OutCode(const ScreenVertex& v, const Rect2D& c) {
  int code = 0;
  if (v.x < c.x) code |= 4;
  if (v.x > c.x + c.w) code |= 8;
  if (v.y < c.y) code |= 0x20;
  if (v.y > c.y + c.h) code |= 0x10;
  return code;
}

}  // namespace

// Returns the number of vertices written to out, or 0 when nothing is left to draw. It first
// classifies the vertices by out code, then runs ClipEdge for the edges that need it. With
// allEdges the passes run even where the codes call for none.
int ClipPolygon2D(const ScreenVertex* in, int count, const Rect2D& clip, bool allEdges, ScreenVertex* out,
                  int capacity) {
  if (count < 3 || !in) return 0;
  int all = ~0, any = 0;
  for (int i = 0; i < count; i++) {
    const int code = OutCode(in[i], clip);
    all &= code;
    any |= code;
  }
  // A bit common to all the codes means that the whole polygon lies beyond one edge. Codes 4 and
  // 0x24 share bit 4: everything is to the left. Polygons outside by different edges go on to the
  // real clipping.
  if (all != 0) return 0;
  // Room for the crossings of four edges.
  constexpr int kWork = 4 * kMaxPoly2DVertices + 8;
  // Each pass reads a and writes b, then the result is copied back for the next edge.
  ScreenVertex a[kWork], b[kWork];
  int n = std::min(count, kWork);
  std::copy(in, in + n, a);
  if (any != 0 || allEdges) {
    const struct {
      int bit;
      EdgeDistance distance;
    } edges[] = {{0x20, TopDistance}, {0x10, BottomDistance}, {4, LeftDistance}, {8, RightDistance}};
    for (const auto& e : edges) {
      // The codes of the original vertices are enough for this choice: a crossing point lies
      // between two existing vertices, so clipping by one edge cannot push the polygon over
      // another.
      if (!allEdges && !(any & e.bit)) continue;
      n = ClipEdge(a, n, clip, e.distance, b, kWork);
      std::copy(b, b + n, a);
    }
  }
  // Clipping may leave a point or a line, which has no area to fill.
  if (n < 3) return 0;
  if (n > capacity) {
    LogMessage("Poly: Too much vertices");
    n = capacity;
  }
  std::copy(a, a + n, out);
  return n;
}

// ---- The shared buffer

namespace {

// Locks a range, freeing memory and trying again on failure. The loop goes on only while
// FreeMemory reports something freed, so it ends once nothing more can be released. The caller
// unlocks the buffer after success.
gpu::Result LockVertexBufferRange(EngineDD9& engine, gpu::VertexBuffer* buffer, uint32_t offset, uint32_t bytes,
                                  void** out, uint32_t flags) {
  gpu::Result r = buffer->Lock(offset, bytes, out, flags);
  while (!(gpu::Succeeded(r) && *out)) {
    // Memory is freed on the main thread alone; on another thread the first failure is final.
    if (!IsMainThread() || engine.FreeMemory(1048576) <= 0) {
      LogMessage("VB Lock failed, %x,%s", static_cast<unsigned>(r), ResultName(r));
      engine.ReportVideoMemory();
      // A lock that reports success but gives no pointer is returned as E_FAIL, so callers need
      // only test the result.
      return gpu::Failed(r) ? r : gpu::E_FAIL;
    }
    r = buffer->Lock(offset, bytes, out, flags);
  }
  return r;
}

}  // namespace

// Appends vertices given in pixels to the current shared buffer and records where they landed, for
// Queue2DFan to index. False means nothing was stored, and the caller must not queue a fan. Four
// buffers are used in turn: a full one is left behind and the next is filled from its start.
bool EngineDD9::FillVertices2D(const Vertex2D* vertices, int n) {
  if (n < 1) return true;
  // The no-overwrite flag promises that vertices already handed to a draw stay untouched, which
  // holds as long as the fill appends after shared2DUsed_.
  uint32_t flags = gpu::D3DLOCK_NOOVERWRITE;
  if (shared2DUsed_ + n > kShared2DVertices || shared2DRestart_) {
    if (n > kShared2DVertices) {
      ReportMessage("Vertex Buffer too small (%d<%d)", n, kShared2DVertices);
      return false;
    }
    shared2DRestart_ = false;
    // The queued indices refer to the buffer being left, so they must be drawn before the switch.
    FlushFans();
    shared2DIndex_ = (shared2DIndex_ + 1) % 4;
    shared2DUsed_ = 0;
    // Writing starts over at vertex 0, where earlier vertices may lie, so the no-overwrite promise
    // is dropped. The zero also selects offset 0 below.
    flags = 0;
  }
  DeferredVertexBuffer* handle = SharedVertexBuffer(shared2DIndex_);
  gpu::VertexBuffer* buffer = handle ? handle->Get() : nullptr;
  if (!buffer) return false;
  void* data = nullptr;
  const uint32_t offset = flags ? static_cast<uint32_t>(shared2DUsed_) * sizeof(Vertex2D) : 0;
  if (gpu::Failed(LockVertexBufferRange(*this, buffer, offset, static_cast<uint32_t>(n) * sizeof(Vertex2D), &data, flags)))
    return false;
  // Pixels of the back buffer (the scene's render size may differ from it).
  const float w = static_cast<float>(std::max(GetWidth2D(), 1));
  // The lower limit of 1 keeps the divisions below finite when the size is 0.
  const float h = static_cast<float>(std::max(GetHeight2D(), 1));
  auto* out = static_cast<Vertex2D*>(data);
  for (int i = 0; i < n; i++) {
    out[i] = vertices[i];
    // Pixels become clip coordinates, with y turned upwards. At a width of 1920, x = 0 gives -1,
    // 960 gives 0 and 1920 gives 1; y = 0, the top row, gives 1.
    out[i].x = vertices[i].x * 2.0f / w - 1.0f;
    out[i].y = 1.0f - vertices[i].y * 2.0f / h;
  }
  buffer->Unlock();
  // The fan queue draws from this buffer: its vertices up to the end of this fill.
  if (!fanSourceSet_ || fanSource_.vertexBuffer != buffer) {
    // One flush draws from one source, so fans waiting on the old buffer go out before the source
    // is replaced.
    FlushFans();
    fanSource_ = FanSource();
    fanSource_.vertexBuffer = buffer;
    fanSourceSet_ = true;
    fanSource2D_ = true;
  }
  // Through the main context: while it records, the stream goes into its commands ahead of
  // the fans' draw (set on the device here, a replay would skip the draw or use another stream).
  SetStreamSourceCached(-1, handle, sizeof(Vertex2D));
  // Queue2DFan counts its indices from the start of the buffer, so no base is added. The vertex
  // count reaches to the end of this fill and so also covers earlier fills whose fans are still
  // waiting.
  fanSource_.baseVertex = 0;
  fanSource_.vertexCount = shared2DUsed_ + n;
  last2DFirst_ = shared2DUsed_;
  last2DCount_ = n;
  shared2DUsed_ += n;
  return true;
}

// Brings the context into draw mode 1 with the current camera before filling. The vertices
// themselves are still in pixels and go through FillVertices2D. Without a camera, or in render
// mode 1, the context keeps the camera values it had.
bool EngineDD9::FillVertices3D(int context, const Vertex2D* vertices, int n) {
  if (DrawMode(context) != 1 || !Context(context).modeSet) SetDrawMode(context, 1);
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (camera && RenderMode() != 1) {
    DrawContext& c = Context(context);
    const Matrix4P view = camera->Transform();
    c.cameraPosition = view.Position();
    c.cameraOrientation = view.Orientation();
    SetProjection(context);
  }
  return FillVertices2D(vertices, n);
}

// Turns the last fill into a triangle list so that many fans can share one draw. A quad filled at
// vertex 40 gives 40, 41, 42 and 40, 42, 43. It relies on last2DFirst_ and last2DCount_, so it
// must follow a successful FillVertices2D before another fill replaces them.
void EngineDD9::Queue2DFan() {
  const int n = last2DCount_;
  if (n < 3) return;
  const int needed = 3 * (n - 2);
  // Flushing before the first index is added keeps a fan whole. A quad takes 6 indices, so 682
  // quads fill 4092 places and the next one starts a new batch.
  if (fanPending_.Size() + needed > 4096) FlushFans();
  const int f = last2DFirst_;
  for (int i = 2; i < n; i++) {
    fanPending_.Add(static_cast<uint16_t>(f));
    fanPending_.Add(static_cast<uint16_t>(f + i - 1));
    fanPending_.Add(static_cast<uint16_t>(f + i));
  }
}

// Consecutive shapes with the same texture, flags and material share a batch. A change in any of
// them first draws the waiting fans, which must still use the old state. The comparison is by
// pointer, not by content.
void EngineDD9::Open2DBatch(const Texture* texture, uint32_t flags, const TexMaterial* material) {
  if (texture != fanTexture_ || flags != fanFlags_ || material != fanMaterial_) FlushFans();
  fanTexture_ = texture;
  fanMaterial_ = const_cast<TexMaterial*>(material);
  fanFlags_ = flags;
}

// ---- Rectangles

void EngineDD9::Draw2DParsExt(const Draw2DParamsExt& p, const Rect2D& rect, const Rect2D& clip) {
  if (deviceState_ < 0 || p.mipLevel < 0 || rect.w <= 0.0f || rect.h <= 0.0f) return;
  // While high-level recording is on, the call is stored with its original arguments, before any
  // clipping, and nothing reaches the fan queue.
  if (RecordsHighLevel()) {
    RecordDraw2D(p, rect, clip);
    return;
  }
  // Direct3D 9 puts pixel centres at whole coordinates, so the half-pixel shift lines texels up
  // with pixels. A rectangle at x = 10 with width 100 runs from 9.5 to 109.5.
  float x0 = rect.x - 0.5f, x1 = x0 + rect.w, y0 = rect.y - 0.5f, y1 = y0 + rect.h;
  // The clip rectangle is cut down to the back buffer, so the result cannot reach outside it even
  // if the caller's clip does.
  const float left = std::max(clip.x, 0.0f), top = std::max(clip.y, 0.0f);
  const float right = std::min(clip.x + clip.w, static_cast<float>(GetWidth2D()));
  const float bottom = std::min(clip.y + clip.h, static_cast<float>(GetHeight2D()));
  float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
  bool clipped = false;
  if (x0 < left) {
    // The share of the width that was cut off, used below to move the texture coordinates. With x0
    // = 10, a width of 80 and left = 30, s0 = 20 / 80 = 0.25, so the texture starts a quarter of
    // the way in.
    s0 = (left - x0) / rect.w;
    x0 = left;
    clipped = true;
  }
  if (x1 > right) {
    s1 = 1.0f - (x1 - right) / rect.w;
    x1 = right;
    clipped = true;
  }
  if (y0 < top) {
    t0 = (top - y0) / rect.h;
    y0 = top;
    clipped = true;
  }
  if (y1 > bottom) {
    t1 = 1.0f - (y1 - bottom) / rect.h;
    y1 = bottom;
    clipped = true;
  }
  if (x0 >= x1 || y0 >= y1) return;
  Vertex2D v[4];
  const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  const float ss[4] = {s0, s1, s1, s0}, ts[4] = {t0, t0, t1, t1};
  const uint32_t colors[4] = {p.colorTL.Value(), p.colorTR.Value(), p.colorBR.Value(), p.colorBL.Value()};
  const float us[4] = {p.uTL, p.uTR, p.uBR, p.uBL}, vs[4] = {p.vTL, p.vTR, p.vBR, p.vBL};
  for (int i = 0; i < 4; i++) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = 0.5f;
    v[i].rhw = 1.0f;
    v[i].diffuse = BlendedVertexColor(colors[i], static_cast<uint32_t>(p.flags));
    v[i].specular = kOpaqueBlack;
    // A cut corner gets its coordinates from the top left corner plus shares of the top and left
    // sides, which treats the mapping as a parallelogram. An uncut rectangle keeps its four given
    // corners exactly, the bottom right one included.
    if (clipped) {
      v[i].u0 = p.uTL + (p.uTR - p.uTL) * ss[i] + (p.uBL - p.uTL) * ts[i];
      v[i].v0 = p.vTL + (p.vTR - p.vTL) * ss[i] + (p.vBL - p.vTL) * ts[i];
    } else {
      v[i].u0 = us[i];
      v[i].v0 = vs[i];
    }
  }
  SetFanQueueMode(3);
  Begin2D(-1);
  if (!FillVertices2D(v, 4)) return;
  Open2DBatch(p.texture, static_cast<uint32_t>(p.flags));
  Queue2DFan();
}

// ---- Polygons and lines

void EngineDD9::SetPoly2DTexture(const MipInfo& mip, int flags) {
  if (deviceState_ < 0) return;
  if (RecordsHighLevel()) {
    RecordPoly2DTexture(mip, flags);
    return;
  }
  // The polygon calls that follow carry no texture of their own: they are queued in the batch
  // opened here, so this call has to come before them.
  Open2DBatch(mip.texture, static_cast<uint32_t>(flags));
}

// Must run before DrawLine2D, which sets no texture itself. Without a texture bank the line
// texture is used at level 0.
void EngineDD9::PrepareLineDraw2D() {
  Texture* line = GetPreloadedTexture(PreloadedTextureLine);
  MipInfo mip{line, 0};
  if (line && textBank_) mip = textBank_->UseMipmap(line, 1, 1, 100);
  SetPoly2DTexture(mip, 0x8C108);
}

// Clips first and shifts afterwards, so the clip rectangle is in the same coordinates as the
// incoming vertices, not in those of the shifted result. The texture and flags are those of the
// open batch.
void EngineDD9::DrawClippedPoly2D(const ScreenVertex* vertices, int count, const Rect2D& clip, float dx, float dy) {
  if (deviceState_ < 0) return;
  if (count > kMaxPoly2DVertices) {
    LogMessage("Poly: Too much vertices");
    count = kMaxPoly2DVertices;
  }
  ScreenVertex clipped[kMaxPoly2DVertices];
  const int n = ClipPolygon2D(vertices, count, clip, false, clipped, kMaxPoly2DVertices);
  if (n < 3) return;
  Vertex2D v[kMaxPoly2DVertices];
  for (int i = 0; i < n; i++) {
    v[i].x = clipped[i].x + dx;
    v[i].y = clipped[i].y + dy;
    v[i].z = clipped[i].z;
    v[i].rhw = clipped[i].rhw;
    // The colour goes in as given, without the premultiplying that Draw2DParsExt applies.
    v[i].diffuse = clipped[i].color.Value();
    v[i].specular = kOpaqueBlack;
    v[i].u0 = clipped[i].u;
    v[i].v0 = clipped[i].v;
  }
  Begin2D(-1);
  if (!FillVertices2D(v, n)) return;
  Queue2DFan();
}

void EngineDD9::DrawPoly2D(const ScreenVertex* vertices, int count, const Rect2D& clip) {
  if (deviceState_ < 0) return;
  if (RecordsHighLevel()) {
    RecordPoly2D(draw_ops::kHLPoly2D, vertices, count, clip);
    return;
  }
  // The coordinates are relative to the interface area: with its left side at 100, a vertex at x =
  // 20 lands on pixel 120. DrawPoly2DAbs leaves the shift out.
  DrawClippedPoly2D(vertices, count, clip, static_cast<float>(UIAreaLeft()), static_cast<float>(UIAreaTop()));
}

void EngineDD9::DrawPoly2DAbs(const ScreenVertex* vertices, int count, const Rect2D& clip) {
  if (deviceState_ < 0) return;
  if (RecordsHighLevel()) {
    RecordPoly2D(draw_ops::kHLPoly2DAbs, vertices, count, clip);
    return;
  }
  DrawClippedPoly2D(vertices, count, clip, 0.0f, 0.0f);
}

// Draws the line as a quad three pixels wide, through DrawPoly2DAbs, which also clips it. The two
// colours blend along the length.
void EngineDD9::DrawLine2D(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  if (deviceState_ < 0) return;
  if (RecordsHighLevel()) {
    RecordLine2D(line, from, to, clip);
    return;
  }
  const float dx = line.x2 - line.x1, dy = line.y2 - line.y1;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A line of no length keeps k at 1, which avoids dividing by zero; dx and dy are then 0 and the
  // quad collapses to a point.
  const float k = length > 0.0f ? 1.0f / length : 1.0f;
  // The line's direction turned by a right angle and scaled to 1.5 pixels, half the width. From
  // (0, 0) to (10, 0) this gives (0, -1.5), so the quad spans y from -1.5 to 1.5.
  const float nx = dy * k * 1.5f, ny = -dx * k * 1.5f;
  ScreenVertex q[4];
  q[0].x = line.x1 - nx, q[0].y = line.y1 - ny, q[0].u = 0.0f, q[0].v = 0.25f, q[0].color = from;
  q[1].x = line.x1 + nx, q[1].y = line.y1 + ny, q[1].u = 0.0f, q[1].v = 1.0f, q[1].color = from;
  q[2].x = line.x2 + nx, q[2].y = line.y2 + ny, q[2].u = 0.1f, q[2].v = 1.0f, q[2].color = to;
  q[3].x = line.x2 - nx, q[3].y = line.y2 - ny, q[3].u = 0.1f, q[3].v = 0.25f, q[3].color = to;
  DrawPoly2DAbs(q, 4, clip);
}

void EngineDD9::DrawLineStrip3D(const Vector3* strip, int first, int end, int flags) {
  (void)flags;
  // The end index is exclusive, and a segment needs two points.
  if (deviceState_ < 0 || !strip || first < 0 || end - first < 2) return;
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (!camera) return;
  const Matrix4P& toView = camera->GetInvTransform();
  // The small lower limit keeps 1 / z finite in the projection even if the camera's near distance
  // is 0.
  const float nearDist = std::max(camera->Near(), 1e-4f);
  const float w = static_cast<float>(GetWidth2D()), h = static_cast<float>(GetHeight2D());
  // Pixels per unit of x / z and y / z. At a width of 1920 and an InvLeft of 1, sx is 960, so a
  // point with x / z = 0.5 lands at 960 + 480 = 1440.
  const float sx = 0.5f * w * camera->InvLeft(), sy = 0.5f * h * camera->InvTop();
  // View space (z ahead, at least the near distance) to pixels of the back buffer.
  auto toScreen = [&](const Vector3& p, float& x, float& y) {
    const float invZ = 1.0f / p.z;
    x = 0.5f * w + sx * p.x * invZ;
    y = 0.5f * h - sy * p.y * invZ;
  };
  const Rect2D screen{0.0f, 0.0f, w, h};
  const PackedColor white(0xFFFFFFFFu);
  bool prepared = false;
  Vector3 next = toView.TransformPoint(strip[first]);
  for (int i = first + 1; i < end; i++) {
    Vector3 a = next;
    Vector3 b = toView.TransformPoint(strip[i]);
    // The unclipped point is kept for the next segment before b may be moved to the near plane;
    // otherwise the next segment would start from the wrong place.
    next = b;
    // A point behind the camera would project mirrored: the segment ends where it meets the
    // near plane, and a segment wholly behind it is not drawn.
    if (a.z < nearDist && b.z < nearDist) continue;
    // At most one end is in front of the near distance here, so the divisor is not zero. With a.z
    // = -1, b.z = 3 and a near distance of 1, the share is 2 / 4 and a moves halfway to b.
    if (a.z < nearDist) a = a + (b - a) * ((nearDist - a.z) / (b.z - a.z));
    if (b.z < nearDist) b = b + (a - b) * ((nearDist - b.z) / (a.z - b.z));
    Line2D line;
    toScreen(a, line.x1, line.y1);
    toScreen(b, line.x2, line.y2);
    // The line texture is set once, and only when some segment is really drawn.
    if (!prepared) {
      PrepareLineDraw2D();
      prepared = true;
    }
    DrawLine2D(line, white, white, screen);
  }
}

// Builds the same three-pixel quad as DrawLine2D, but takes depth, rhw and colour from each end
// point and sets its own texture. Both indices must lie within the array, as they are not checked.
void EngineDD9::DrawLineSegment2D(const LinePoint2D* points, int from, int to, int flags) {
  if (deviceState_ < 0 || !points) return;
  const LinePoint2D& a = points[from];
  const LinePoint2D& b = points[to];
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float k = length > 0.0f ? 1.0f / length : 1.0f;
  const float nx = dy * k * 1.5f, ny = -dx * k * 1.5f;
  ScreenVertex q[4];
  const LinePoint2D* ends[4] = {&a, &a, &b, &b};
  const float sides[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
  // The coordinate u runs over the length in pixels, so a 50-pixel segment goes from 0 to 50 and
  // the pattern keeps its scale whatever the length.
  const float us[4] = {0.0f, 0.0f, length, length}, vs[4] = {0.25f, 1.0f, 1.0f, 0.25f};
  for (int i = 0; i < 4; i++) {
    q[i].x = ends[i]->x + sides[i] * nx;
    q[i].y = ends[i]->y + sides[i] * ny;
    q[i].z = ends[i]->z;
    q[i].rhw = ends[i]->rhw;
    q[i].u = us[i];
    q[i].v = vs[i];
    q[i].color = PackedColor(ends[i]->color);
  }
  Texture* line = GetPreloadedTexture(PreloadedTextureLine);
  MipInfo mip{line, 0};
  if (line && textBank_) mip = textBank_->UseMipmap(line, 1, 1, 100);
  SetPoly2DTexture(mip, flags | 0x8C110);
  DrawPoly2DAbs(q, 4, Rect2D{0.0f, 0.0f, static_cast<float>(GetWidth2D()), static_cast<float>(GetHeight2D())});
}

// ---- Screen sprites

void EngineDD9::DrawSprite(int context, const Vector3& centre, float halfWidth, float halfHeight, const Color& color,
                           const Texture* texture, const TexMaterial* material, uint32_t flags,
                           const SpriteFrame& frame) {
  MipInfo mip;
  if (texture) {
    AbstractTextBank* bank = TextBank();
    // A textured sprite needs the bank to choose its level, so without one it is not drawn. A
    // sprite without a texture passes on with the empty mip.
    if (!bank) return;
    mip = bank->UseMipmap(const_cast<Texture*>(texture), 0, 0, 100);
    // Nothing of the texture is loaded yet: the sprite waits rather than drawing untextured.
    if (!mip.texture) return;
  }
  // The scene gives half extents in its projection's axes, y up: the flares' vertical one is
  // negative. Such a sprite covers the same pixels; a negative extent must not make it empty.
  DrawScreenSprite(context, centre, 1.0f, std::fabs(halfWidth), std::fabs(halfHeight), PackedColor(color), mip, 0,
                   flags, material, frame);
}

void EngineDD9::DrawScreenSprite(int context, const Vector3& position, float rhw, float halfWidth, float halfHeight,
                                 PackedColor color, const MipInfo& mip, int textureMode, uint32_t flags,
                                 const TexMaterial* material, const SpriteFrame& frame) {
  if (deviceState_ < 0 || halfWidth <= 0.0f || halfHeight <= 0.0f) return;
  if (RecordsHighLevel()) {
    RecordScreenSprite(context, position, rhw, halfWidth, halfHeight, color, mip, textureMode, flags, material, frame);
    return;
  }
  const float width = static_cast<float>(GetWidth2D()), height = static_cast<float>(GetHeight2D());
  // Corners in the order (x0, y0), (x1, y0), (x1, y1), (x0, y1), with the share of the quad's
  // width and height each stands at (0..1), which the frame's cell maps to the texture.
  float xs[4], ys[4], fu[4] = {0.0f, 1.0f, 1.0f, 0.0f}, fv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // An upright sprite is cut to the screen here, with its texture shares adjusted. A turned one
  // keeps its whole quad, even where corners lie off the screen.
  if (frame.angle == 0.0f) {
    float x0 = position[0] - halfWidth, x1 = position[0] + halfWidth;
    float y0 = position[1] - halfHeight, y1 = position[1] + halfHeight;
    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
    if (x0 < 0.0f) {
      // The quad is two half widths wide. Centred at 10 with a half width of 40, it starts at -30,
      // so 30 / 80 = 0.375 of the texture is skipped.
      u0 = -x0 / (2.0f * halfWidth);
      x0 = 0.0f;
    }
    if (x1 > width) {
      u1 = 1.0f - (x1 - width) / (2.0f * halfWidth);
      x1 = width;
    }
    if (y0 < 0.0f) {
      v0 = -y0 / (2.0f * halfHeight);
      y0 = 0.0f;
    }
    if (y1 > height) {
      v1 = 1.0f - (y1 - height) / (2.0f * halfHeight);
      y1 = height;
    }
    if (x0 >= x1 || y0 >= y1) return;
    const float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
    const float cu[4] = {u0, u1, u1, u0}, cv[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; i++) {
      xs[i] = cx[i];
      ys[i] = cy[i];
      fu[i] = cu[i];
      fv[i] = cv[i];
    }
  } else {
    // Turned counter-clockwise as seen (the screen's y runs down); nothing when even the circle
    // around the quad misses the screen.
    const float c = std::cos(frame.angle), s = std::sin(frame.angle);
    // The distance from the centre to a corner, which no turn can exceed: half extents of 30 and
    // 40 give 50.
    const float reach = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    if (position[0] + reach <= 0.0f || position[0] - reach >= width || position[1] + reach <= 0.0f ||
        position[1] - reach >= height)
      return;
    const float dx[4] = {-halfWidth, halfWidth, halfWidth, -halfWidth};
    const float dy[4] = {-halfHeight, -halfHeight, halfHeight, halfHeight};
    for (int i = 0; i < 4; i++) {
      // At a quarter turn the cosine is 0 and the sine 1, so the top left corner moves to the
      // lower left, at (-halfHeight, +halfWidth) from the centre.
      xs[i] = position[0] + dx[i] * c + dy[i] * s;
      ys[i] = position[1] - dx[i] * s + dy[i] * c;
    }
  }
  const bool opaque = (flags & 0x80000u) != 0;
  const uint32_t c = color.Value();
  // Halves the three colour channels at once. The mask removes the bit that each shifts into its
  // neighbour, and the alpha is put back unhalved: 0x80FF4020 becomes 0x807F2010.
  const uint32_t halved = ((c >> 1) & 0x007F7F7Fu) | (opaque ? 0xFF000000u : (c & 0xFF000000u));
  // Unless the sprite is opaque, the specular alpha is the complement of the colour's: 128 gives
  // 127.
  const uint32_t specular = opaque ? 0xFF000000u : static_cast<uint32_t>(255 - color.A8()) << 24;
  Vertex2D v[4];
  for (int i = 0; i < 4; i++) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].z = position[2];
    v[i].rhw = rhw;
    v[i].diffuse = halved;
    v[i].specular = specular;
    // Maps the share of the quad into the frame's cell. With frame.u = 0.25 and a step of 0.25,
    // the middle of the quad reads at 0.375.
    v[i].u0 = frame.u + fu[i] * frame.step;
    v[i].v0 = frame.v + fv[i] * frame.step;
  }
  (void)textureMode;
  SetFanQueueMode(1);
  Begin2D(context);
  if (!FillVertices2D(v, 4)) return;
  Open2DBatch(mip.texture, flags, material);
  Queue2DFan();
}

// ---- The software path

bool EngineDD9::BeginVertexTable(int context, const TLVertexTable& table) {
  (void)context;
  // Only point-lit levels (the lighting mode 0x80000 on every vertex: the landscape's point flare
  // and stars) are drawn from here for now; other levels that reach the processor path stay
  // undrawn, as the screen fans are not yet lit and fogged like the scene's meshes.
  constexpr uint32_t kLightingMode = 0xF0000u, kPointLit = 0x80000u;
  // The OR of the hints shows that no other lighting mode occurs, the AND that the point-lit bit
  // is on every vertex. Either alone would let a mixed table through.
  if ((table.OrHint() & kLightingMode) != kPointLit || (table.AndHint() & kLightingMode) != kPointLit) return false;
  if (deviceState_ < 0 || table.NVertices() <= 0) return false;
  // Only the pointer is kept, so the table has to outlive the DrawFaces calls up to
  // EndVertexTable.
  softTable_ = &table;
  return true;
}

void EngineDD9::SetTextureAndMaterial(int context, const Texture* texture, const TexMaterial* material, uint32_t flags) {
  (void)context;
  // Kept for the DrawFaces calls that follow, each of which opens its batches with these values.
  softTexture_ = texture;
  softMaterial_ = material;
  softFlags_ = flags;
}

void EngineDD9::DrawFaces(int context, const FaceData& faces, int begin, int end) {
  // When BeginVertexTable has accepted no table, there are no vertices to read and the faces are
  // skipped.
  if (!softTable_ || deviceState_ < 0) return;
  const TLVertexTable& table = *softTable_;
  const int n = table.NVertices();
  constexpr int kMostCorners = 32;
  Vertex2D v[kMostCorners];
  // The table is projected onto the scene's render size; the fans are laid out in the back
  // buffer's pixels.
  const float sx = static_cast<float>(std::max(GetWidth2D(), 1)) / static_cast<float>(std::max(GetWidth(), 1));
  // With a back buffer 1080 high and a render height of 720 the factor is 1.5, so a table y of 360
  // becomes 540.
  const float sy = static_cast<float>(std::max(GetHeight2D(), 1)) / static_cast<float>(std::max(GetHeight(), 1));
  // The offsets are positions in the face data, not face numbers, so the step has to come from
  // Next.
  for (int offset = begin; offset < end && offset < faces.Bytes(); offset = faces.Next(offset)) {
    const int corners = faces.VertexCount(offset);
    // Faces that do not fit the local array are left out whole rather than cut short.
    if (corners < 3 || corners > kMostCorners) continue;
    bool inside = true;
    for (int i = 0; i < corners && inside; i++) {
      const int index = faces.Vertex(offset, i);
      // One index outside the table drops the entire face, before anything is filled or queued.
      if (index < 0 || index >= n) {
        inside = false;
        break;
      }
      const TLVertex& t = table.Vertex(index);
      v[i].x = t.x * sx;
      v[i].y = t.y * sy;
      v[i].z = t.z;
      v[i].rhw = t.rhw;
      v[i].diffuse = t.color.Value();
      v[i].specular = t.specular.Value();
      v[i].u0 = t.t[0];
      v[i].v0 = t.t[1];
      v[i].u1 = t.t[2];
      v[i].v1 = t.t[3];
    }
    if (!inside) continue;
    SetFanQueueMode(1);
    Begin2D(context);
    if (!FillVertices2D(v, corners)) return;
    Open2DBatch(softTexture_, softFlags_, softMaterial_);
    Queue2DFan();
  }
}

void EngineDD9::EndVertexTable(int context) {
  (void)context;
  // Clears the borrowed pointer, so later DrawFaces calls do nothing until another table is
  // accepted.
  softTable_ = nullptr;
}

// ---- Polygons in the scene

namespace {

// A texture coordinate 0..1 as the basic vertex's signed 16 bits (-32767 .. 32767).
uint32_t PolyUVWord(float t) {
  // Maps 0 to -32767, 0.5 to 0 and 1 to 32767. Coordinates outside 0..1 stop at the ends of the
  // 16-bit range instead of wrapping round.
  const long q = std::clamp(std::lrint(-32767.0f + 65534.0f * t), -32768L, 32767L);
  // Going through 16 bits drops the sign extension: -32767 becomes 0x8001, which can be combined
  // with the other coordinate without disturbing its half of the word.
  return static_cast<uint16_t>(static_cast<int16_t>(q));
}

// Scales each channel by the tint's share of 255, so a white, opaque tint leaves the colour
// unchanged.
Color TintedBy(const Color& c, PackedColor tint) {
  return Color(c.r * static_cast<float>(tint.R8()) / 255.0f, c.g * static_cast<float>(tint.G8()) / 255.0f,
               c.b * static_cast<float>(tint.B8()) / 255.0f, c.a * static_cast<float>(tint.A8()) / 255.0f);
}

}  // namespace

void EngineDD9::DrawPoly(const MipInfo& mip, const ScreenVertex* vertices, int count, const Rect2D& clip, int flags,
                         const TexMaterial* material, const PolyViewport* viewport, const PolyDrawData* data) {
  if (deviceState_ < 0 || !vertices || count < 3) return;
  // Without a viewport the polygon is plain two-dimensional drawing in absolute pixels, and the
  // material and the draw data are not used.
  if (!viewport) {
    SetPoly2DTexture(mip, flags);
    DrawPoly2DAbs(vertices, count, clip);
    return;
  }
  const int context = data ? data->context : -1;
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  const Matrix4P cameraFrame = camera ? camera->Transform() : Matrix4P(M3Identity, VZero);
  Matrix4P cameraInverse;
  // The inverse takes world space to camera space; multiplied by the viewport's transform it takes
  // the polygon's plane straight to the camera. Without a camera the frame is the identity.
  cameraInverse.SetInvertGeneral(cameraFrame);
  BeginObjectFrame(context, cameraInverse * viewport->transform, viewport->transform, data ? data->lights : nullptr,
                   -1.0f);
  SetDepthBias(context, 0);
  if (count > kMaxPoly2DVertices) {
    LogMessage("Poly: Too much vertices");
    count = kMaxPoly2DVertices;
  }
  ScreenVertex clipped[kMaxPoly2DVertices];
  // The clipping happens in the plane's own coordinates, before any transform, so clip is a
  // rectangle on that plane and not on the screen.
  const int n = ClipPolygon2D(vertices, count, clip, true, clipped, kMaxPoly2DVertices);
  if (n < 3) return;
  // The plane's normal is its local y.
  const uint32_t normal = PackVectorColor(0.0f, 1.0f, 0.0f);
  dynamicTriangles_.Resize(n);
  for (int i = 0; i < n; i++) {
    SVertex9& v = dynamicTriangles_[i];
    // The polygon's x and y become x and z of a flat plane at local height 0, which agrees with
    // the normal along y.
    v.pos[0] = clipped[i].x;
    v.pos[1] = 0.0f;
    v.pos[2] = clipped[i].y;
    v.normal = normal;
    // The u coordinate takes the low half and v the high half: u = 1 and v = 0 give 0x80017FFF.
    v.uv0 = PolyUVWord(clipped[i].u) | PolyUVWord(clipped[i].v) << 16;
  }
  // The texture coordinates are 0..1 in the full signed range.
  if (context < 0) {
    const float scale[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}}, offset[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    SetUVRange(-1, scale, offset);
  }
  MaterialRef ref;
  ref.material = const_cast<TexMaterial*>(material);
  SectionColors colors = SectionColorsOf(material);
  // The vertices built above are given no colour, so the first vertex's colour tints the whole
  // polygon through the section colours. Differing colours at the other corners have no effect.
  const PackedColor tint = vertices[0].color;
  colors.emissive = TintedBy(colors.emissive, tint);
  colors.ambient = TintedBy(colors.ambient, tint);
  colors.diffuse = TintedBy(colors.diffuse, tint);
  colors.forcedDiffuse = TintedBy(colors.forcedDiffuse, tint);
  PrepareSection(context, mip.texture, ref, data ? data->materialFlags : 0u, colors, static_cast<uint32_t>(flags),
                 nullptr);
  DrawContext& c = Context(context);
  c.vertexDeclaration = DVPlain;
  if (vertexShaderTables_) {
    gpu::VertexDeclaration* declaration = GetVertexShaderTables().Declarations().Get(VDBasic, DVPlain);
    if (declaration) SetVertexDeclarationCached(context, declaration);
  }
  SetupVertexShaderConstants(context, 0, 0);
  SetupVertexShader(context, false);
  SetupPixelShader(context, ref.material, 0);
  SetLightingPixelConstants(context);
  // A fan of n vertices holds n - 2 triangles, so a quad cut to 6 vertices draws 4. The earlier
  // test for fewer than 3 keeps this count above zero.
  DrawUPCmd(context, gpu::D3DPT_TRIANGLEFAN, static_cast<uint32_t>(n - 2), dynamicTriangles_.Data(), sizeof(SVertex9));
  // A draw from the processor leaves neither a vertex buffer nor an index buffer bound.
  c.DropBufferHandles();
  // The main context's remembered bindings are forgotten too, so that they do not claim buffers
  // the device no longer has bound.
  if (context < 0) {
    boundStream_ = nullptr;
    boundIndices_ = nullptr;
  }
}
