#pragma once

// The recording device: a device without a picture. It writes every call with its arguments
// to a log, answers adapters, modes, capabilities and format checks from a table, keeps the
// states it was given, holds resources in CPU memory (locks work as on a real device, and a
// default-pool texture that is neither dynamic nor lockable refuses them), counts video
// memory, and follows the device-loss cycle. Tests inject failures into it; the renderer also
// uses it as its null and reference device (shader generation, tests without a picture).
//
// Log lines: "Name(arg, arg, ...)" with integers in decimal, floats by %g, objects as "#n"
// (the number the object got when created, "null" for none), and " -> #n" after a creating
// call, " = <result in hex>" after a failed one.
//
// Device loss: LoseDevice makes TestCooperativeLevel and Present answer D3DERR_DEVICELOST;
// AllowReset then makes them answer D3DERR_DEVICENOTRESET; Reset succeeds only after that and
// only when no default-pool resource is alive (else D3DERR_INVALIDCALL), as the renderer's
// recovery must release them first.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/device.hpp"

namespace platform::gpu {

struct FormatSupport {
  FormatId format = D3DFMT_UNKNOWN;
  ResourceTypeId type = D3DRTYPE_TEXTURE;
  uint32_t usage = 0;  // every usage bit (and D3DUSAGE_QUERY_ bit) the format allows there
};

struct RecordingConfig {
  uint32_t adapterCount = 1;
  AdapterIdentifier identifier;
  // Per adapter, when given: its identifier and its caps (adapters past
  // the end answer `identifier` and `caps`).
  std::vector<AdapterIdentifier> adapterIdentifiers;
  std::vector<Caps> adapterCaps;
  DisplayMode desktop;
  std::vector<DisplayMode> modes;  // of every adapter format
  Caps caps;
  std::vector<FormatSupport> formats;
  uint32_t multiSampleQualityLevels = 4;  // for D3DMULTISAMPLE_NONMASKABLE
  uint32_t availableTextureMem = 512u << 20;
};

// A shader-model 3.0 device of 1 adapter (1920 x 1080 desktop in D3DFMT_X8R8G8B8, modes of
// 800 x 600 to 1920 x 1080 at 60 Hz) with the formats a current card offers.
RecordingConfig DefaultRecordingConfig();

class RecordingDirect3D : public Direct3D {
public:
  virtual std::vector<std::string> Calls() const = 0;
  virtual void ClearCalls() = 0;
  // The next `times` calls named `call` (of the factory, a device or a resource) do nothing
  // but answer `result` (creating calls create nothing).
  virtual void InjectFailure(std::string_view call, Result result, uint32_t times = 1) = 0;
  virtual void LoseDevice() = 0;
  virtual void AllowReset() = 0;
  virtual RecordingConfig& Config() = 0;
  // Default-pool resources alive on the devices (textures, buffers, surfaces, queries).
  virtual uint32_t LiveDefaultPoolResources() const = 0;
  // The gamma ramp a device was last given (all zeros before any).
  virtual GammaRamp LastGammaRamp() const = 0;
};

// One reference to a new factory.
RecordingDirect3D* CreateRecordingDirect3D(const RecordingConfig& config = DefaultRecordingConfig());

}  // namespace platform::gpu
