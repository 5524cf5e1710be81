#pragma once

// The steps by which the renderer's resource owners take part in device creation, loss and
// teardown. The device engine calls them at fixed points of its sequences (engdd9.hpp); each
// owner of default-pool objects (shadow maps, queries, recording contexts, textures, vertex
// buffers, render targets, the post-processing chain, shaders, declarations) supplies its
// release and restore step here. An owner that does not exist yet answers with the base's
// empty step, so the sequences keep their order whatever is built.
//
// Main thread only, with the render threads idle.

class DeviceResourceSteps {
public:
  virtual ~DeviceResourceSteps() = default;

  // ---- Creation (after the device exists)
  // The scene render targets and the post-process targets of the current render size.
  virtual void CreateSceneTargets() {}
  // The scene copy target and the thermal lookup textures.
  virtual void CreateSceneCopyAndThermal() {}
  // The shader groups, each called while its shader cache is open (engdd9_shaders.cpp): every
  // compile goes through CompileShaderCached in a fixed order. The pixel and vertex shaders
  // report their own failures; the declarations and the post-process chain answer false on
  // failure. Also after a reset (the post-process group then restores through
  // RestorePostProcessResources).
  virtual void CreatePixelShaders() {}
  virtual void CreateVertexShaders() {}
  virtual bool CreateVertexDeclarations() { return true; }
  virtual bool CreatePostProcess() { return true; }
  virtual void StartRenderThreads() {}

  // ---- Release before a reset, in this order
  virtual void FlushRecording(const char* reason) {}
  virtual void ReleaseShadowMaps() {}
  virtual void ReleaseTimingQueries() {}
  virtual void ReleaseContextState() {}
  // The texture bank's default-pool textures; with recreate also its managed ones.
  virtual void ReleaseTextures(bool recreate) {}
  virtual void ReleaseVertexBuffers() {}
  virtual void ReleaseRenderTargets() {}
  virtual void ReleasePostProcessResources() {}
  virtual void ReleaseShaderObjects() {}
  virtual void ReleaseDeclarations() {}
  virtual void ReleaseQueryObjects() {}

  // ---- Re-creation and teardown
  // The post-processing chain itself (its effects and their objects).
  virtual void DestroyPostProcess() {}
  // Empties the vertex shader map and the pixel shader list: the next restore creates every
  // shader again from the shader cache.
  virtual void ForgetShaders() {}
  virtual void StopRenderThreads() {}
  virtual void ReleaseSceneCopyAndThermal() {}

  // ---- Restore after a reset (recreated: on a new device)
  virtual void RebuildFrameLists() {}
  virtual void RestoreShadowTechnique() {}
  virtual void RestorePostProcessResources() {}
  virtual void RestoreTextures() {}
};

// The installed steps; never null (the base until owners install theirs). The caller keeps
// ownership of what it installs.
DeviceResourceSteps& GetDeviceResourceSteps();
void SetDeviceResourceSteps(DeviceResourceSteps* steps);
