// Text in 3-D drawn for any thread by the main thread, and the hardware mouse cursor.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/text_bank_d3d9.hpp"
#include "platform/gpu/device.hpp"
#include "render_base/font.hpp"
#include "render_base/main_thread_task.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture.hpp"

namespace gpu = platform::gpu;

// ---- Text in 3-D

struct EngineDD9::DrawText3DCenteredAsyncPars final : public MainThreadTask {
  Vector3 position;
  Vector3 up;
  Vector3 right;
  PackedColor color;
  const Font* font = nullptr;
  int size = 0;
  int spare = 0;
  char text[16] = {};
  float clipStart = 0.0f, topCrop = 0.0f, clipEnd = 0.0f, heightLimit = 0.0f;

  void Run(Engine& engine) override {
    if (!IsFontReady(font)) return;
    // Centred across the first vector and along the writing direction.
    const Vector3 extent = engine.TextWidth3D(right, font, text);
    const Vector3 origin = position + up * 0.5f - extent * 0.5f;
    engine.DrawText3D(-1, origin, up, right, 0, font, color, text, clipStart, topCrop, clipEnd, heightLimit);
  }
};

void EngineDD9::DrawText3DCentered(const Vector3& position, const Vector3& up, const Vector3& right,
                                   PackedColor color, const Font* font, int size, int spare, const char* text,
                                   float clipStart, float topCrop, float clipEnd, float heightLimit) {
  auto* task = new (std::nothrow) DrawText3DCenteredAsyncPars;
  if (task) {
    task->position = position;
    task->up = up;
    task->right = right;
    task->color = color;
    task->font = font;
    task->size = size;
    task->spare = spare;
    if (text) std::strncpy(task->text, text, sizeof task->text - 1);
    task->clipStart = clipStart;
    task->topCrop = topCrop;
    task->clipEnd = clipEnd;
    task->heightLimit = heightLimit;
  }
  QueueMainThreadTask(task);
}

void EngineDD9::DrawTextQuad3D(int context, const TextQuad3D& quad, Texture* page, const Color& color,
                               int materialFlags) {
  if (deviceState_ < 0 || !page || !textBank_) return;
  const Vector3 across = quad.corner[1] - quad.corner[0];
  const Vector3 down = quad.corner[3] - quad.corner[0];
  const Vector3 normal = across.CrossProduct(down);
  const float area = normal.Size();
  if (!(area > 0.0f)) return;
  // The glyph's detail: its world area per texel, seen from the camera.
  const float texels = std::fabs((quad.u[1] - quad.u[0]) * static_cast<float>(page->MipWidth(0)) *
                                 (quad.v[3] - quad.v[0]) * static_cast<float>(page->MipHeight(0)));
  const Vector3 centre = (quad.corner[0] + quad.corner[2]) * 0.5f;
  const float distance2 = (centre - MeshCameraFrame().Position()).SquareSize();
  if (texels > 0.0f) page->Request(distance2, area / texels, 0, nullptr);
  const MipInfo mip = textBank_->UseMipmap(page, 0, 0, 100);
  if (!mip.texture || mip.level < 0) return;
  // The glyph is drawn as screen text is, unlit in the text's colour and blended by the page's
  // and the colour's alpha, but at its depth in the scene and depth-tested there: its corners
  // go to view space, the quad is cut at the near plane and projected to pixels with the
  // camera's depth (q (1 - near / z)) and 1 / z as the reciprocal w.
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (!camera) return;
  const Matrix4P& toView = camera->GetInvTransform();
  const float nearDist = std::max(camera->Near(), 1e-4f);
  struct Corner {
    Vector3 p;
    float u, v;
  };
  Corner in[4];
  for (int k = 0; k < 4; k++) in[k] = Corner{toView.TransformPoint(quad.corner[k]), quad.u[k], quad.v[k]};
  Corner cut[8];
  int n = 0;
  for (int k = 0; k < 4; k++) {
    const Corner& a = in[k];
    const Corner& b = in[(k + 1) % 4];
    const bool aIn = a.p.z >= nearDist, bIn = b.p.z >= nearDist;
    if (aIn) cut[n++] = a;
    if (aIn != bIn) {
      const float t = (nearDist - a.p.z) / (b.p.z - a.p.z);
      cut[n++] = Corner{a.p + (b.p - a.p) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
    }
  }
  if (n < 3) return;
  const float w = static_cast<float>(GetWidth2D()), h = static_cast<float>(GetHeight2D());
  const float sx = 0.5f * w * camera->InvLeft(), sy = 0.5f * h * camera->InvTop();
  const Matrix4P& projection = camera->Projection();
  const float q = projection.Orientation().Get(2, 2), qOffset = projection.Position().z;
  // The 2-D layer blends source x 1 + destination x (1 - alpha): the colour goes premultiplied
  // by its alpha, so that a half-transparent colour is half the colour over half the scene.
  const float alpha = std::clamp(color.a, 0.0f, 1.0f);
  const PackedColor tint(Color(color.r * alpha, color.g * alpha, color.b * alpha, alpha));
  ScreenVertex corners[8];
  for (int k = 0; k < n; k++) {
    const Vector3& p = cut[k].p;
    const float invZ = 1.0f / p.z;
    corners[k].x = 0.5f * w + sx * p.x * invZ;
    corners[k].y = 0.5f * h - sy * p.y * invZ;
    corners[k].z = (q * p.z + qOffset) * invZ;
    corners[k].rhw = invZ;
    corners[k].u = cut[k].u;
    corners[k].v = cut[k].v;
    corners[k].color = tint;
  }
  // The text's own flags with the depth test on and the depth left as the scene wrote it.
  const int flags = static_cast<int>((static_cast<uint32_t>(kTextDrawFlags) & ~section_flags::kNoDepthTest) |
                                     section_flags::kNoDepthWrite | static_cast<uint32_t>(materialFlags));
  (void)context;  // drawn by the main context, as the 2-D layer is
  SetPoly2DTexture(mip, flags);
  DrawPoly2DAbs(corners, n, Rect2D{0.0f, 0.0f, w, h});
  // Drawn now, against the depth of the scene drawn so far.
  if (!RecordsHighLevel()) FlushFans();
}

// ---- Cursor

namespace {

uint8_t Scaled(int value, float unit, uint8_t channel) {
  return static_cast<uint8_t>(std::lrint(value * unit * (channel / 255.0f)));
}

// One 16-bit pixel as A8R8G8B8 modulated by the colour (its alpha unused).
uint32_t CursorPixel(uint16_t p, bool argb1555, PackedColor colour) {
  uint32_t a, r, g, b;
  if (argb1555) {
    a = (p & 0x8000) ? 255 : 0;
    const float unit = 255.0f / 31.0f;
    r = Scaled((p >> 10) & 31, unit, colour.R8());
    g = Scaled((p >> 5) & 31, unit, colour.G8());
    b = Scaled(p & 31, unit, colour.B8());
  } else {
    a = ((p >> 12) & 15) >= 3 ? 255 : 0;
    r = Scaled((p >> 8) & 15, 17.0f, colour.R8());
    g = Scaled((p >> 4) & 15, 17.0f, colour.G8());
    b = Scaled(p & 15, 17.0f, colour.B8());
  }
  return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

void EngineDD9::ShowHardwareCursor(bool show) {
  cursorShown_ = show;
  if (device_) device_->ShowCursor(show);
}

void EngineDD9::SetCursorPosition(int x, int y) {
  if (x == cursorX_ && y == cursorY_) return;
  cursorX_ = x;
  cursorY_ = y;
  if (device_) device_->SetCursorPosition(x, y, gpu::D3DCURSOR_IMMEDIATE_UPDATE);
}

void EngineDD9::ForgetCursorState() {
  cursorSetThisFrame_ = false;
  cursorShown_ = false;
}

void EngineDD9::ReleaseCursor() {
  cursorSurface_.Reset();
  cursorTextureRef_.Free();
  cursorTexture_ = nullptr;
  cursorReady_ = false;
}

void EngineDD9::SetCursorTexture(Texture* texture, int sizeX, int sizeY, float hotX, float hotY, PackedColor color,
                                 int shadow) {
  if (!texture) {
    ShowHardwareCursor(false);
    return;
  }
  cursorSetThisFrame_ = true;
  if (!hardwareCursorEnabled_ || !device_) return;
  if (texture == cursorTexture_ && color == cursorColor_ && shadow == cursorShadow_ && cursorSurface_) {
    ShowHardwareCursor(cursorReady_);
    return;
  }
  // Rebuilt: shown only when the rebuild gives a cursor of 32 x 32.
  cursorReady_ = false;
  texture->LoadHeaders();
  cursorTexture_ = texture;
  cursorTextureRef_ = texture;
  cursorColor_ = color;
  cursorShadow_ = shadow;
  int level = -1;
  for (int l = 0; l < texture->MipmapCount(); ++l) {
    if (texture->MipPixelCount(l) <= 1024) {
      level = l;
      break;
    }
  }
  const int w = level >= 0 ? texture->MipWidth(level) : 0;
  const int h = level >= 0 ? texture->MipHeight(level) : 0;
  PixelFormat read = texture->GetFormat();
  if (read == PixelFormat::DXT3 || read == PixelFormat::DXT5) read = PixelFormat::ARGB4444;
  if (read != PixelFormat::ARGB1555 && read != PixelFormat::ARGB4444) {
    ReportMessage("Unsupported cursor format for %s", texture->GetName().CStr());
    ShowHardwareCursor(false);
    return;
  }
  std::vector<uint16_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
  if (level < 0 || !texture->ReadMipLevel(level, read, pixels.data(), static_cast<int>(pixels.size() * 2))) {
    ShowHardwareCursor(false);
    return;
  }
  cursorSurface_.Reset();
  if (gpu::Failed(device_->CreateOffscreenPlainSurface(static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                                                        gpu::D3DFMT_A8R8G8B8, gpu::D3DPOOL_SCRATCH,
                                                        cursorSurface_.Out(), nullptr)) ||
      !cursorSurface_) {
    cursorSurface_.Reset();
    ShowHardwareCursor(false);
    return;
  }
  gpu::LockedRect locked;
  if (gpu::Failed(cursorSurface_->LockRect(&locked, nullptr, 0))) {
    ShowHardwareCursor(false);
    return;
  }
  const bool argb1555 = read == PixelFormat::ARGB1555;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch);
    for (int x = 0; x < w; ++x) row[x] = CursorPixel(pixels[static_cast<size_t>(y * w + x)], argb1555, color);
  }
  cursorSurface_->UnlockRect();
  if (w == 32 && h == 32) {
    const uint32_t hx = static_cast<uint32_t>(std::lrint(hotX * 32.0f));
    const uint32_t hy = static_cast<uint32_t>(std::lrint(hotY * 32.0f));
    cursorReady_ = gpu::Succeeded(device_->SetCursorProperties(hx, hy, cursorSurface_.Get()));
  }
  ShowHardwareCursor(cursorReady_);
}
