// Falling rain: three textured layers of a box's side faces around the camera, scrolled down
// with time, faded by the light and held back under roofs (the cover above the camera widens
// the layers away from it).

#include <algorithm>
#include <cmath>

#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/post_process_effects.hpp"
#include "d3d9/texture_d3d9.hpp"
#include "entity/entity_services.hpp"
#include "entity/object.hpp"
#include "render/scene.hpp"
#include "render/sun_moon_light.hpp"
#include "render_base/camera.hpp"
#include "render_base/texture_bank.hpp"
#include "terrain/landscape.hpp"
#include "terrain/object_segment_query.hpp"

namespace gpu = platform::gpu;
using gpu::ComRef;
using namespace post_process;

namespace {

// The weights add up to 1, so white of strength 1 has luminance 1, and green counts most.
float RainLuminance(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

}  // namespace

// Do adds the current widening to each entry and passes the two rows as vertex constants 8 and 9.
const float EngineDD9::PPRain3D::kRainTable[2][4] = {{0.4f, 8.0f, 0.4f, 0.0f}, {2.5f, 8.0f, 2.5f, 0.0f}};

void EngineDD9::PPRain3D::LayerVertices(RainVertex out[kLayerVertices]) {
  // The four side faces of the box with corners at ±1, as seen from inside; per face two
  // triangles over its corners (s across, t from the bottom end to the top end).
  static const float kFaces[4][2][2] = {
      {{-1, 1}, {1, 1}}, {{1, 1}, {1, -1}}, {{1, -1}, {-1, -1}}, {{-1, -1}, {-1, 1}}};
  // Each pair is (side, end). The two triangles share the diagonal from (0, 0) to (1, 1).
  static const int kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  int n = 0;
  // The three layers have the same corner positions and differ only in weight and in t. Three
  // layers of four faces with six vertices make 72, which must match kLayerVertices.
  for (int k = 0; k < 3; ++k) {
    // The weights are 1, 0.5 and 0 from the first layer to the last.
    const float weight = 1.0f - 0.5f * static_cast<float>(k);
    for (const auto& face : kFaces) {
      for (const auto& corner : kCorners) {
        const int side = corner[0], end = corner[1];
        RainVertex& v = out[n++];
        v.x = face[side][0];
        v.y = end ? 1.0f : -1.0f;
        v.z = face[side][1];
        v.s = side ? 1.0f : -1.0f;
        // Each layer starts a quarter of the texture further on, so the layers don't show the same
        // drops at the same height. The last one runs from -0.5 to 1.5.
        v.t = 0.25f * static_cast<float>(k) + (end ? 1.0f : -1.0f);
        v.weight = weight;
      }
    }
  }
}

float EngineDD9::PPRain3D::DensityOf(float d) {
  // Very light rain becomes exactly 0, which Update and Do rely on when they compare the density
  // with 0. An input of 0.06 gives 0.048 and so 0, while an input of 1 gives 0.32.
  const float x = 0.8f * d;
  return (x < 0.05f ? 0.0f : x) * 0.4f;
}

float EngineDD9::PPRain3D::LightFactor(float sunLuminance, float ambientLuminance, float aperture, bool nightVision) {
  // The aperture counts for at most 0.05, so a wide open eye in the dark can't brighten the rain
  // further. A luminance sum of 10 with aperture 0.1 gives 0.5.
  float k = std::clamp(std::min(aperture, 0.05f) * (sunLuminance + ambientLuminance), 0.0f, 1.0f);
  // Without night vision the rain keeps at least a fifth of its strength in darkness; the 0.5
  // above becomes 0.6.
  if (!nightVision) k = 0.8f * k + 0.2f;
  return k;
}

float EngineDD9::PPRain3D::NextCover(float cover, float target, float timeStep) {
  // The share of the gap closed is capped at 1, so a long frame lands on the target instead of
  // passing it. A step of 0.02 closes a fifth: from 0 towards 5 the cover becomes 1.
  return cover + (target - cover) * std::min(10.0f * timeStep, 1.0f);
}

bool EngineDD9::PPRain3DResources::ReleaseDeviceResources() {
  // After this the rain needs a new SetRainTexture call, because nothing else here assigns the
  // texture.
  rainTexture.Free();
  return PPResourcesExt::ReleaseDeviceResources();
}

bool EngineDD9::PPRain3D::Init(LazyLoadFile& sourceA, LazyLoadFile& sourceB) {
  EngineDD9& e = engine_;
  SetQualityMask(255);
  visible = false;
  density = cover = coverTarget = 0.0f;
  // The resources are built in a local reference and handed to the pass only at the end, so a
  // failed Init never installs a half-built set.
  Ref<PPRain3DResources> r = new PPRain3DResources;
  RainVertex layers[kLayerVertices];
  LayerVertices(layers);
  // The size ties the vertex structure to the buffer and the declaration: 72 vertices of six
  // floats, 24 bytes each.
  static_assert(sizeof layers == 1728);
  r->quad = CreateFilledVertexBuffer(e, layers, sizeof layers);
  if (!r->quad) return false;
  // The position takes the first 12 bytes; s, t and weight travel together as one three-component
  // texture coordinate after it.
  const gpu::VertexElement elements[] = {{0, 0, gpu::D3DDECLTYPE_FLOAT3, 0, gpu::D3DDECLUSAGE_POSITION, 0},
                                         {0, 12, gpu::D3DDECLTYPE_FLOAT3, 0, gpu::D3DDECLUSAGE_TEXCOORD, 0},
                                         gpu::D3DDECL_END};
  // A missing device takes the same failure path as a refused declaration.
  const gpu::Result created =
      e.GetDevice() ? e.GetDevice()->CreateVertexDeclaration(elements, r->declaration.Out()) : gpu::D3DERR_INVALIDCALL;
  if (gpu::Failed(created)) {
    LogMessage("Error: Rain vertex declaration creation failed (0x%08x)", static_cast<uint32_t>(created));
    return false;
  }
  if (!e.CreatePixelShaderByName(sourceA, "PSPostProcessRain3D", r->pixelShader, true) ||
      !e.CreateVertexShaderByName(sourceA, "VSPostProcessRain3D", r->vertexShader))
    return false;
  resources = r;
  return true;
}

int EngineDD9::PPRain3D::SetParams(const float* values, int count) {
  // The value is stored as it comes; SetRainDensity has already put it through DensityOf.
  if (count > 0) density = values[0];
  return 0;
}

bool EngineDD9::PPRain3D::Reset() {
  visible = false;
  // The density goes to 0 as well, so no rain falls after a reset until the density is set again.
  // The device resources stay.
  density = cover = coverTarget = 0.0f;
  return true;
}

EngineDD9::PPRain3DResources* EngineDD9::PPRain3D::RainResources() const {
  // The static cast relies on Init being the place that fills this pointer with the rain type.
  // Before a successful Init it is null, so callers test the result.
  return static_cast<PPRain3DResources*>(resources.GetRef());
}

// This has to run before Do, since it decides the visibility and eases the cover that Do reads.
void EngineDD9::PPRain3D::Update(float timeStep) {
  PPRain3DResources* r = RainResources();
  // An early return leaves visible and cover at their last values, which is why Do checks the
  // density and the texture for itself.
  if (density == 0.0f || !r || !r->rainTexture) return;
  // 2. The texture at full detail.
  Texture* texture = r->rainTexture;
  if (AbstractTextBank* bank = engine_.TextBank()) {
    const MipInfo mip = bank->UseMipmap(texture, 0, 0, 100);
    // The rain shows only once the bank hands back this very texture at level 0; until then it is
    // hidden rather than drawn coarse.
    visible = mip.texture == texture && mip.level == 0;
  } else {
    visible = false;
  }
  // 3. The cover above the camera.
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  // Without a camera or landscape the target stays 0, so an existing cover eases away instead of
  // freezing.
  float target = 0.0f;
  if (camera && TheLandscape) {
    const Vector3 from = camera->Position();
    // Only objects up to 10 units straight above the camera count as cover.
    const Vector3 to = from + Vector3(0.0f, 10.0f, 0.0f);
    AutoArray<SegmentHit> hits;
    TheLandscape->ObjectsAlongSegment(0.0f, hits, nullptr, from, to, 0.15f, 0, 0);
    for (const SegmentHit& hit : hits) {
      const Object* object = hit.object.GetRef();
      // The object the camera is attached to must not count as a roof over itself.
      if (!object || GEntityServices().IsCameraFocus(object)) continue;
      // The largest cover wins; overlapping roofs don't add up.
      target = std::max(target, CoverOf(*object));
    }
  }
  // The cap stops a huge object overhead from pushing the layers out without limit.
  coverTarget = std::min(target, 25.0f);
  cover = NextCover(cover, coverTarget, timeStep);
}

float EngineDD9::PPRain3D::CoverOf(const Object& object) {
  const ObjectVisualState& state = object.RenderVisualState();
  Vector3 box[2];
  object.GetBoundingInfo(state, box);
  // The smaller of half the box diagonal and the radius is taken. A box of 6 by 4 by 8 has half a
  // diagonal of about 5.4, so with a radius of 4 the cover is 4.
  return std::min(0.5f * (box[1] - box[0]).Size(), object.GetRadius(state));
}

void EngineDD9::PPRain3D::Prepare() {
  // Only the common setup is used, because this pass draws its own vertices with its own vertex
  // shader rather than the full-screen quad.
  PrepareCommon();
  PPRain3DResources* r = RainResources();
  if (!r) return;
  engine_.SetStreamSourceCached(r->quad.GetRef(), sizeof(RainVertex));
  engine_.SetVertexDeclarationCached(-1, r->declaration.Get());
  engine_.SetVertexShaderCached(-1, r->vertexShader.Get());
  engine_.SetPixelShaderCached(-1, r->pixelShader.Get());
}

void EngineDD9::PPRain3D::Do(bool) {
  EngineDD9& e = engine_;
  PPRain3DResources* r = RainResources();
  const Scene* scene = TheScene;
  const Camera* camera = scene ? scene->GetCamera() : nullptr;
  if (!visible || density == 0.0f || !r || !camera) return;
  gpu::Texture* rain = nullptr;
  // The cast also yields null for a missing texture or one of another kind, and the pass then ends
  // before touching any device state.
  if (const auto* t = dynamic_cast<const TextureD3D9*>(r->rainTexture.GetRef())) rain = t->GetDeviceTexture();
  if (!rain) return;
  const bool opened = !e.IsSceneOpen();
  if (opened) e.BeginSceneRecorded();
  Prepare();
  {
    // Vertex registers 0 to 10 are saved, exactly the eleven rows uploaded below, so a further row
    // needs a larger range here too.
    ScopedShaderConstants vsSaved(e, false, 0, 11);
    ScopedShaderConstants psSaved(e, true, 0, 4);
    // 2. The light.
    const SunMoonLight* light = scene->GetSunMoonLight();
    // Without a light the rain is lit as if by a diffuse luminance of 1 and no ambient.
    const float k = LightFactor(light ? RainLuminance(light->GetDiffuse()) : 1.0f,
                                light ? RainLuminance(light->GetAmbient()) : 0.0f, e.GetEyeAccommodation(),
                                e.GetNightVision());
    // 3. The camera, the scroll, the layers widened by the cover and the sea below.
    const Matrix4P frame = camera->Transform();
    const Matrix3& o = frame.Orientation();
    float vs[11][4] = {};
    for (int row = 0; row < 3; ++row) {
      // The camera's axes become rows, which for a pure rotation is its inverse and turns world
      // directions into view directions. No translation is included, so the box stays centred on
      // the camera.
      const Vector3 axis = o.Column(row);
      vs[row][0] = axis.x;
      vs[row][1] = axis.y;
      vs[row][2] = axis.z;
    }
    const Matrix4P& p = camera->Projection();
    // Registers 3 to 6 hold the projection for row vectors, with only its diagonal and depth
    // offset copied and the rest left at 0. The 1 in vs[5][3] carries the view depth into w for
    // the perspective divide.
    vs[3][0] = p.Orientation().Get(0, 0);
    vs[4][1] = p.Orientation().Get(1, 1);
    vs[5][2] = p.Orientation().Get(2, 2);
    vs[5][3] = 1.0f;
    vs[6][2] = p.Position()[2];
    // The factors 0.5 and 2 cancel, so the scroll grows by 1 per 1000 ticks: 1500 ticks give 1.5.
    const float scroll = static_cast<float>(AppTickCount()) * 0.5f * 2.0f * 0.001f;
    vs[7][1] = scroll;
    vs[7][2] = 2.0f;
    vs[7][3] = 0.5f;
    // Only the part of the height above 2 widens the layers. A cover of 3 and a height of 3.5 give
    // 4.5, so the first table row becomes 4.9, 12.5, 4.9, 4.5.
    const float widen = cover + std::max(cameraObjectHeight - 2.0f, 0.0f);
    for (int row = 0; row < 2; ++row)
      for (int i = 0; i < 4; ++i) vs[8 + row][i] = kRainTable[row][i] + widen;
    // Without a landscape the water lies a million units down, far below any ordinary camera.
    const float water = TheLandscape ? TheLandscape->WaterSurfaceY(frame.Position()) : -1e6f;
    // The height is relative to the camera, as the box is: water at 0 under a camera at 12 gives
    // -12.
    const float g = water - frame.Position().y;
    for (float& v : vs[10]) v = g;
    e.SetVertexShaderConstantsF(-1, 0, vs[0], 11);
    // 4.
    const float ps[2][4] = {{1.0f, 1.0f, 1.0f, std::clamp(k * density, 0.0f, 1.0f)},
                            {1.0f / static_cast<float>(std::max(e.GetWidth(), 1)),
                             1.0f / static_cast<float>(std::max(e.GetHeight(), 1)), 0.0f, 0.0f}};
    // Light and density together form the fourth value of the first register; 0.6 and 0.32 give
    // 0.192. The second register holds the size of one pixel as a fraction of the screen.
    e.SetPixelShaderConstantsF(-1, 0, ps[0], 2);
    // 5.
    ScopedRenderState colorWrites(e, gpu::D3DRS_COLORWRITEENABLE, 15);
    ScopedRenderState blend(e, gpu::D3DRS_ALPHABLENDENABLE, 1);
    ScopedRenderState alphaTest(e, gpu::D3DRS_ALPHATESTENABLE, 0);
    // These factors expect colour already multiplied by alpha: the result is the source plus the
    // background times (1 - alpha).
    ScopedRenderState src(e, gpu::D3DRS_SRCBLEND, gpu::D3DBLEND_ONE);
    ScopedRenderState dst(e, gpu::D3DRS_DESTBLEND, gpu::D3DBLEND_INVSRCALPHA);
    ScopedRenderState fog(e, gpu::D3DRS_FOGENABLE, 0);
    // The camera stands inside the box, so culling is off and the faces draw whatever their
    // winding.
    ScopedRenderState cull(e, gpu::D3DRS_CULLMODE, gpu::D3DCULL_NONE);
    // The depth test is off; the scene's depth reaches the shader as a texture on stage 1 instead.
    ScopedRenderState zEnable(e, gpu::D3DRS_ZENABLE, 0);
    ScopedRenderState zFunc(e, gpu::D3DRS_ZFUNC, gpu::D3DCMP_LESSEQUAL);
    ScopedRenderState zWrite(e, gpu::D3DRS_ZWRITEENABLE, 0);
    ScopedRenderState stencil(e, gpu::D3DRS_STENCILENABLE, 0);
    ScopedTexture t0(e, 0, rain);
    ScopedSamplerState min0(e, 0, gpu::D3DSAMP_MINFILTER, gpu::D3DTEXF_LINEAR);
    ScopedSamplerState mag0(e, 0, gpu::D3DSAMP_MAGFILTER, gpu::D3DTEXF_LINEAR);
    ScopedSamplerState mip0(e, 0, gpu::D3DSAMP_MIPFILTER, gpu::D3DTEXF_LINEAR);
    // Wrapping is required because t already leaves 0 to 1 in the vertices and the scroll keeps
    // growing.
    ScopedSamplerState u0(e, 0, gpu::D3DSAMP_ADDRESSU, gpu::D3DTADDRESS_WRAP);
    ScopedSamplerState v0(e, 0, gpu::D3DSAMP_ADDRESSV, gpu::D3DTADDRESS_WRAP);
    ScopedSamplerState srgb0(e, 0, gpu::D3DSAMP_SRGBTEXTURE, 0);
    ScopedTexture t1(e, 1, e.SceneDepthTexture());
    ScopedSampler s1(e, 1, gpu::D3DTEXF_POINT, gpu::D3DTADDRESS_CLAMP, false);
    // 6. The layers are bound by Prepare.
    e.DrawPrimitiveRecorded(gpu::D3DPT_TRIANGLELIST, 0, kLayerVertices / 3);
  }
  if (opened) e.EndSceneRecorded();
  Finish();
}

// ---- The engine's rain calls

void EngineDD9::SetRainTexture(Texture* texture) {
  // Calls made before the pass exists are dropped, not remembered, so the texture has to be set
  // after the effects are created.
  if (!postProcess_ || !postProcess_->ppRain3D) return;
  if (PPRain3DResources* r = postProcess_->ppRain3D->RainResources()) r->rainTexture = texture;
}

void EngineDD9::SetRainDensity(float d) {
  if (!postProcess_ || !postProcess_->ppRain3D) return;
  // The raw density is mapped here, so the pass only ever receives the scaled value through this
  // call.
  const float value = PPRain3D::DensityOf(d);
  postProcess_->ppRain3D->SetParams(&value, 1);
}
