// The shader model, and the shader groups built in order, each over its shader cache.

#include <algorithm>

#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "d3d9/device_resource_steps.hpp"
#include "d3d9/engdd9.hpp"
#include "d3d9/engine_dd9_host.hpp"
#include "d3d9/pixel_shaders.hpp"
#include "d3d9/shader_cache.hpp"

namespace {
// The caches' folder, relative to the program's working folder.
const RStringCT& ShaderCacheFolder() {
  // Static, because callers receive a reference that has to outlive this call.
  static const RStringCT folder("bin\\");
  return folder;
}
}  // namespace

bool EngineDD9::SelectShaderModel(int requested) {
  // A negative request leaves the choice to the device and the startup option: both shader
  // versions must reach 0x300 and the option must be on. A request of 0x300 or more skips those
  // checks, and one such as 0x200 is refused.
  const bool model3 = (vertexShaderVersion_ >= 0x300 && pixelShaderVersion_ >= 0x300 && requested < 0 &&
                       GStartupOptions.ShaderModel3) ||
                      requested >= 0x300;
  if (!model3) {
    ErrorMessage("Error: Shader model 2 not supported anymore");
    return false;
  }
  shaderModel2_ = 0;
  vertexShaderProfile_ = RStringCT("vs_3_0");
  pixelShaderProfile_ = RStringCT("ps_3_0");
  shaderModelName_ = vertexShaderProfile_;
  InitShaderSourcePaths();
  maxBonesPerDraw_ = 56;
  maxInstances_ = 42;
  maxSpriteInstances_ = 56;
  maxShadowVolumeInstances_ = 56;
  // The caps only lower the values: 56 stays 56 under a cap of 60, while maxInstances_ drops from
  // 42 to 33. The instanced limits are copied afterwards and so get the capped numbers.
  maxBonesPerDraw_ = std::min(maxBonesPerDraw_, 60);
  maxSpriteInstances_ = std::min(maxSpriteInstances_, 60);
  maxShadowVolumeInstances_ = std::min(maxShadowVolumeInstances_, 60);
  maxInstances_ = std::min(maxInstances_, 33);
  instancedMaxInstances_ = maxInstances_;
  instancedMaxSpriteInstances_ = maxSpriteInstances_;
  return true;
}

// The cache must be open while the engine and the step compile, and closed before the next group
// opens its own. The freeze watchdog is off meanwhile, since a long compile would look like a
// hang.
void EngineDD9::CreatePixelShaderGroup(bool verifySources, int technique) {
  OpenShaderCache(PixelShaderDependencies, MakeShaderCacheName(technique, "PS"), ShaderCacheFolder(), verifySources);
  host_.DisableFreezeWatchdog();
  // Every pixel shader id; the step adds what other owners compile in this group.
  CreatePixelShaders(technique, 0, kPixelShaderIds - 1);
  steps_.CreatePixelShaders();
  host_.EnableFreezeWatchdog();
  CloseShaderCache();
}

bool EngineDD9::CreateVertexShaderGroup(bool verifySources, int technique) {
  OpenShaderCache(VertexShaderDependencies, MakeShaderCacheName(technique, "VS"), ShaderCacheFolder(), verifySources);
  CreateVertexShaders();
  steps_.CreateVertexShaders();
  host_.DisableFreezeWatchdog();
  // The step's declarations are created only if the engine's own succeeded. The result is kept
  // until the watchdog is on again and the cache closed, so a failure leaves neither behind.
  const bool declarations = CreateVertexDeclarations() && steps_.CreateVertexDeclarations();
  host_.EnableFreezeWatchdog();
  CloseShaderCache();
  return declarations;
}

// Builds the post-process group anew, or brings back its resources when restore is set. Only a new
// build can report failure; a restore returns true.
bool EngineDD9::CreatePostProcessGroup(bool verifySources, int technique, bool restore) {
  OpenShaderCache(PostProcessShaderDependencies, MakeShaderCacheName(technique, "PP"), ShaderCacheFolder(),
                  verifySources);
  host_.DisableFreezeWatchdog();
  bool ok = true;
  if (restore) {
    steps_.RestorePostProcessResources();
    RestorePostProcess();
  } else {
    // The step goes first, and its failure skips the engine's own post process.
    ok = steps_.CreatePostProcess() && CreatePostProcess();
  }
  host_.EnableFreezeWatchdog();
  CloseShaderCache();
  return ok;
}

// Stops at the first group that reports failure, so the post process is built only over working
// vertex declarations. The shadow technique is part of each cache name, which gives every
// technique its own caches.
bool EngineDD9::CreateShaders() {
  if (!SelectShaderModel(-1)) return false;
  CreatePixelShaderGroup(false, shadowBufferTechnique_);
  if (!CreateVertexShaderGroup(false, shadowBufferTechnique_)) {
    LogMessage("Error while creating shader declarations");
    return false;
  }
  return CreatePostProcessGroup(false, shadowBufferTechnique_, false);
}

// Builds the groups for technique 0 with their sources verified. The explicit 0x300 makes it
// independent of the device's shader versions and the startup option. The existing shaders are
// forgotten first, and a failure in the declarations is only logged.
void EngineDD9::GenerateShaders() {
  if (!SelectShaderModel(0x300)) return;
  steps_.ForgetShaders();
  ForgetShaderTables();
  CreatePostProcessGroup(true, 0, false);
  CreatePixelShaderGroup(true, 0);
  if (!CreateVertexShaderGroup(true, 0)) LogMessage("Error while creating shader declarations");
}
