// High-level recording: the engine's two-dimensional methods recorded whole after the 3-D
// scene, one command each, and replayed by calling the same methods on the replaying thread.

#include <cstring>

#include "d3d9/engdd9.hpp"
#include "render_base/engine_stored_refs.hpp"
#include "render_base/texture.hpp"

namespace {

// Set while this thread replays high-level commands: the methods then draw.
thread_local bool tReplayingHighLevel = false;

// Scope guard around one replayed command. While it lives, RecordsHighLevel() answers false on
// this thread, so a method called by the replay draws instead of recording itself again. The flag
// is per thread, so another thread can go on recording meanwhile.
class HighLevelReplay {
public:
  HighLevelReplay() : previous_(tReplayingHighLevel) { tReplayingHighLevel = true; }
  ~HighLevelReplay() { tReplayingHighLevel = previous_; }

private:
  // The flag's earlier value is put back rather than false, so a replay nested in another leaves
  // the outer one still marked as replaying.
  bool previous_;
};

uint32_t HLWord(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
float HLFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

void HLPutRect(uint32_t* w, const Rect2D& r) {
  w[0] = HLWord(r.x);
  w[1] = HLWord(r.y);
  w[2] = HLWord(r.w);
  w[3] = HLWord(r.h);
}
Rect2D HLGetRect(const uint32_t* w) { return Rect2D{HLFloat(w[0]), HLFloat(w[1]), HLFloat(w[2]), HLFloat(w[3])}; }

// The command's own reference to a texture.
void HLPutTexture(uint32_t* w, Texture* texture) {
  if (texture) texture->AddRef();
  DrawCommandStream::WritePointer(w, texture);
}
Texture* HLGetTexture(const uint32_t* w) { return static_cast<Texture*>(DrawCommandStream::ReadPointer(w)); }
// The releasing replay gives the reference up on the main thread (textures are released there).
void HLDropTexture(Texture* texture, bool releasing) {
  if (releasing && texture) EngineStoredRefs().DeferRelease(texture);
}

}  // namespace

// Both conditions are needed: mode 2 alone would also hold while commands are being replayed, and
// they would be recorded anew instead of drawn.
bool EngineDD9::RecordsHighLevel() const { return recordingMode_ == 2 && !tReplayingHighLevel; }

bool EngineDD9::ReplayingHighLevel() { return tReplayingHighLevel; }

// Acts only in mode 1, so repeated calls in a frame, as from FinishFrame and then PresentFrame, do
// nothing further. Without threaded rendering, recording is switched off and the 2-D methods draw
// directly.
void EngineDD9::SwitchToHighLevel() {
  if (recordingMode_ != 1) return;
  if (threadedRenderingPossible_) {
    // The commands recorded so far are flushed before the mode changes, so the scene stays ahead
    // of the 2-D commands.
    FlushRecording(true, true, "swiHL");
    // The scene is over: a range kept for a copy gets none now, and the rest of the frame
    // releases the slots it kept (the release limit follows the written slots).
    OrphanLiveRanges();
    recordingMode_ = 2;
    return;
  }
  SwitchOff(true, "swiHL");
}

// Every high-level command goes into the buffer of context -1, which keeps them in call order.
// Commands without arguments pass null and a count of 0.
void EngineDD9::RecordHighLevel(uint32_t op, const uint32_t* words, int count) {
  DrawContext& m = Context(-1);
  m.commandBuffer.Write(op, words, count);
  // The size is tested after the write, so the buffer can pass 12288 by the command just added.
  if (m.commandBuffer.Size() > 12288) FlushRecording(true, true, "hlRec");
}

// Word layout, which the kHLDraw2D case must read identically: 0-1 texture, 2-5 corner colours, 6
// flags, 7 mip level, 8-15 texture coordinates, 16-19 rectangle, 20-23 clip.
void EngineDD9::RecordDraw2D(const Draw2DParamsExt& p, const Rect2D& rect, const Rect2D& clip) {
  uint32_t w[24];
  HLPutTexture(w, p.texture);
  w[2] = p.colorTL.Value();
  w[3] = p.colorTR.Value();
  w[4] = p.colorBL.Value();
  w[5] = p.colorBR.Value();
  w[6] = static_cast<uint32_t>(p.flags);
  w[7] = static_cast<uint32_t>(p.mipLevel);
  const float uv[8] = {p.uTL, p.vTL, p.uTR, p.vTR, p.uBL, p.vBL, p.uBR, p.vBR};
  for (int i = 0; i < 8; i++) w[8 + i] = HLWord(uv[i]);
  HLPutRect(w + 16, rect);
  HLPutRect(w + 20, clip);
  RecordHighLevel(draw_ops::kHLDraw2D, w, 24);
}

void EngineDD9::RecordPoly2DTexture(const MipInfo& mip, int flags) {
  uint32_t w[4];
  HLPutTexture(w, mip.texture);
  w[2] = static_cast<uint32_t>(mip.level);
  w[3] = static_cast<uint32_t>(flags);
  RecordHighLevel(draw_ops::kHLPoly2DTexture, w, 4);
}

void EngineDD9::RecordLine2D(const Line2D& line, PackedColor from, PackedColor to, const Rect2D& clip) {
  uint32_t w[10] = {HLWord(line.x1), HLWord(line.y1), HLWord(line.x2), HLWord(line.y2), from.Value(),
                    to.Value()};
  HLPutRect(w + 6, clip);
  RecordHighLevel(draw_ops::kHLLine2D, w, 10);
}

void EngineDD9::RecordPoly2D(uint32_t op, const ScreenVertex* vertices, int count, const Rect2D& clip) {
  constexpr int kMax = draw_ops::kHLPolyVertices;
  // Fewer than three vertices make no triangle, so nothing is recorded.
  if (!vertices || count < 3) return;
  // A convex polygon as a fan of pieces around its first vertex, each at most kMax vertices.
  for (int first = 1; first + 1 < count; first += kMax - 2) {
    ScreenVertex piece[kMax];
    piece[0] = vertices[0];
    int n = 1;
    for (int i = first; i < count && n < kMax; i++) piece[n++] = vertices[i];
    // The command has one fixed size: a short piece leaves its unused vertex words zero, and the
    // clip stays at word 1 + 7 * kMax whatever n is.
    uint32_t w[1 + 7 * kMax + 4] = {};
    w[0] = static_cast<uint32_t>(n);
    for (int i = 0; i < n; i++) {
      uint32_t* v = w + 1 + 7 * i;
      v[0] = HLWord(piece[i].x);
      v[1] = HLWord(piece[i].y);
      v[2] = HLWord(piece[i].z);
      v[3] = HLWord(piece[i].rhw);
      v[4] = HLWord(piece[i].u);
      v[5] = HLWord(piece[i].v);
      v[6] = piece[i].color.Value();
    }
    HLPutRect(w + 1 + 7 * kMax, clip);
    RecordHighLevel(op, w, 1 + 7 * kMax + 4);
  }
}

void EngineDD9::RecordScreenSprite(int context, const Vector3& position, float rhw, float halfWidth, float halfHeight,
                                   PackedColor color, const MipInfo& mip, int textureMode, uint32_t flags,
                                   const TexMaterial* material, const SpriteFrame& frame) {
  // The context is stored as its bit pattern, so a negative one such as -1 comes back unchanged
  // from the cast in the replay.
  uint32_t w[19] = {static_cast<uint32_t>(context), HLWord(position[0]), HLWord(position[1]),
                    HLWord(position[2]), HLWord(rhw), HLWord(halfWidth), HLWord(halfHeight),
                    color.Value()};
  HLPutTexture(w + 8, mip.texture);
  w[10] = static_cast<uint32_t>(mip.level);
  w[11] = static_cast<uint32_t>(textureMode);
  w[12] = flags;
  // Materials outlive the frame whose commands name them (the preloaded ones and the banks').
  DrawCommandStream::WritePointer(w + 13, material);
  w[15] = HLWord(frame.u);
  w[16] = HLWord(frame.v);
  w[17] = HLWord(frame.step);
  w[18] = HLWord(frame.angle);
  RecordHighLevel(draw_ops::kHLScreenSprite, w, 19);
}

// Reads each command with the offsets its Record method wrote, so both sides must change together.
// Texture references are dropped only after the call that uses the texture.
bool EngineDD9::ReplayHighLevel(uint32_t op, const uint32_t* a, bool releasing) {
  HighLevelReplay replaying;
  switch (op) {
    case draw_ops::kHLDraw2D: {
      Draw2DParamsExt p;
      p.texture = HLGetTexture(a);
      p.colorTL = PackedColor(a[2]);
      p.colorTR = PackedColor(a[3]);
      p.colorBL = PackedColor(a[4]);
      p.colorBR = PackedColor(a[5]);
      p.flags = static_cast<int>(a[6]);
      p.mipLevel = static_cast<int>(a[7]);
      float uv[8];
      for (int i = 0; i < 8; i++) uv[i] = HLFloat(a[8 + i]);
      p.uTL = uv[0], p.vTL = uv[1], p.uTR = uv[2], p.vTR = uv[3];
      p.uBL = uv[4], p.vBL = uv[5], p.uBR = uv[6], p.vBR = uv[7];
      Draw2DParsExt(p, HLGetRect(a + 16), HLGetRect(a + 20));
      HLDropTexture(p.texture, releasing);
      return true;
    }
    case draw_ops::kHLPoly2DTexture: {
      Texture* texture = HLGetTexture(a);
      SetPoly2DTexture(MipInfo{texture, static_cast<int>(a[2])}, static_cast<int>(a[3]));
      HLDropTexture(texture, releasing);
      return true;
    }
    case draw_ops::kHLLine2D:
      DrawLine2D(Line2D{HLFloat(a[0]), HLFloat(a[1]), HLFloat(a[2]), HLFloat(a[3])}, PackedColor(a[4]),
                 PackedColor(a[5]), HLGetRect(a + 6));
      return true;
    case draw_ops::kHLPoly2DAbs:
    case draw_ops::kHLPoly2D: {
      constexpr int kMax = draw_ops::kHLPolyVertices;
      ScreenVertex v[kMax];
      // The count is capped at the size of v, so the loop cannot write past the array.
      const int n = static_cast<int>(a[0]) < kMax ? static_cast<int>(a[0]) : kMax;
      for (int i = 0; i < n; i++) {
        const uint32_t* s = a + 1 + 7 * i;
        v[i].x = HLFloat(s[0]);
        v[i].y = HLFloat(s[1]);
        v[i].z = HLFloat(s[2]);
        v[i].rhw = HLFloat(s[3]);
        v[i].u = HLFloat(s[4]);
        v[i].v = HLFloat(s[5]);
        v[i].color = PackedColor(s[6]);
      }
      const Rect2D clip = HLGetRect(a + 1 + 7 * kMax);
      // Both polygon commands share one layout; only the method called differs.
      if (op == draw_ops::kHLPoly2D) DrawPoly2D(v, n, clip);
      else DrawPoly2DAbs(v, n, clip);
      return true;
    }
    case draw_ops::kHLFlushFans:
      FlushFans();
      return true;
    case draw_ops::kHLEnd3D:
      End3DNow(HLFloat(a[0]), a[1]);
      return true;
    case draw_ops::kHLEnd3DRecorded:
      End3DRecordedNow();
      return true;
    // Only the device's end of scene is replayed: the rest of FinishFrame has already run when
    // this command is recorded.
    case draw_ops::kHLFinishFrame:
      FinishFrameOnDevice();
      return true;
    case draw_ops::kHLFlareIntensity:
      MeasureFlareIntensity(static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]),
                            static_cast<int32_t>(a[3]));
      return true;
    // The outcome of the present lands in deviceState_, where CheckDeviceReset acts on it later.
    case draw_ops::kHLPresent:
      PresentNow();
      return true;
    case draw_ops::kHLResetPostProcess:
      ResetPostProcessState();
      return true;
    case draw_ops::kHLAmbientOcclusion:
      DrawAmbientOcclusion(HLFloat(a[0]), HLFloat(a[1]), HLFloat(a[2]));
      return true;
    case draw_ops::kHLScreenSprite: {
      Texture* texture = HLGetTexture(a + 8);
      DrawScreenSprite(static_cast<int>(a[0]), Vector3(HLFloat(a[1]), HLFloat(a[2]), HLFloat(a[3])),
                       HLFloat(a[4]), HLFloat(a[5]), HLFloat(a[6]), PackedColor(a[7]),
                       MipInfo{texture, static_cast<int>(a[10])}, static_cast<int>(a[11]), a[12],
                       static_cast<const TexMaterial*>(DrawCommandStream::ReadPointer(a + 13)),
                       SpriteFrame{HLFloat(a[15]), HLFloat(a[16]), HLFloat(a[17]), HLFloat(a[18])});
      HLDropTexture(texture, releasing);
      return true;
    }
    // An unknown command draws nothing and is reported to the caller as not handled.
    default: return false;
  }
}
