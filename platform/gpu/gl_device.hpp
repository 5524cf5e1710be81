#pragma once

// The OpenGL 4.5 core back end of the device layer (Mesa's llvmpipe is enough: no GPU needed).
// Its context comes from EGL without a surface (headless) or from an SDL2 window. The
// conventions of the renderer's device are mapped once here: upper-left origin and 0..1 depth
// (clip control), pixel centres on integer coordinates (the half-pixel offset), BGRA vertex
// colours, sRGB decoding per sampler and sRGB writes per state, depth textures, rectangle
// copies by blits, occlusion and timer queries.
//
// Threads: device calls are serialised by the device lock. GL calls happen only on the thread
// that owns the context (the creating thread, until HandOverContext); draws, clears, copies,
// presents and query results asked from another thread answer D3DERR_INVALIDCALL. Creating
// objects, setting state and locking resources work from any thread: locks write the CPU copy,
// which the owning thread uploads when it next uses the resource; objects released elsewhere
// are deleted at the owning thread's next call.
//
// Devices are of type D3DDEVTYPE_HAL; the reference and null-reference types answer
// D3DERR_NOTAVAILABLE (the recording device serves them).
// Device loss never happens in GL; the test switch SimulateLoss makes Present and
// TestCooperativeLevel answer as a lost device would, so recovery paths run.

#include <cstdint>
#include <vector>

#include "platform/gpu/device.hpp"

namespace platform::gpu {

// The vendor id of the adapter identifier of a rasteriser on the processor (Mesa's).
constexpr uint32_t kSoftwareVendorId = 0x10005;

struct GLDeviceOptions {
  // A window of the back buffer's size (SDL2; needs a display) in place of headless EGL.
  bool window = false;
  const char* windowTitle = "simgame";
  // The SDL window (SDL_Window*) of the window handle CreateDevice is given, when the program's
  // windows have one made for OpenGL: the device presents into it in place of a window of its
  // own. Null, or a null answer: the device opens its own window.
  void* (*windowSurface)(uint32_t window) = nullptr;
};

class GLDirect3D : public Direct3D {
public:
  // The renderer text of the context ("llvmpipe ..." on Mesa's software driver); empty when no
  // context could be made (CreateDevice then fails with D3DERR_NOTAVAILABLE).
  virtual const char* RendererName() = 0;
  // True when the adapter is a rasteriser on the processor (Mesa's llvmpipe or softpipe). Such
  // an adapter is reported as what it is: its identifier has the vendor id kSoftwareVendorId
  // and its device offers the render targets of the lowest adapter class (no 64-bit integer
  // ones), so the renderer rates it lowest and picks the settings that fit it.
  virtual bool SoftwareAdapter() = 0;
  // D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET: devices of this factory answer as lost until
  // their next successful Reset; D3D_OK ends the simulation.
  virtual void SimulateLoss(Result state) = 0;
};

// One reference to a new factory.
GLDirect3D* CreateGLDirect3D(const GLDeviceOptions& options = GLDeviceOptions());

// Moves the GL context of a device of this back end to the calling thread: the current owner
// calls ReleaseContext, then the new owner AcquireContext. False when the device is not a GL
// device or the move is refused (another thread still owns it).
bool ReleaseContext(Device* device);

// What the display shows of a windowed device's window (X11), as 0xFFRRGGBB rows from the
// top: a screenshot taken through the display server. False without such a window.
bool CaptureWindow(Device* device, std::vector<uint32_t>* pixels, uint32_t* width, uint32_t* height);
// The swap interval of the device's window (0: swaps without waiting, 1: one vertical blank);
// -1 for a device without a window.
int WindowSwapInterval(Device* device);
bool AcquireContext(Device* device);

// One pass of a tallied frame: consecutive draws into a target of one size, with or without a
// colour target and the depth test, and the samples that passed its tests.
struct GLDrawPass {
  uint32_t width = 0, height = 0;
  bool colour = false;
  bool depthTest = false;
  uint32_t draws = 0;
  uint64_t primitives = 0;
  uint64_t samples = 0;
};
// While on, the device's draws are tallied by pass (for benchmark peers that draw a frame of
// the same shape), each pass's samples counted by a query of its own (no other sample query may
// be open meanwhile); TakeDrawPasses, on the thread that owns the context, returns the passes
// since the last take and empties the tally (nothing on another thread).
void TallyDraws(Device* device, bool on);
std::vector<GLDrawPass> TakeDrawPasses(Device* device);

// Frees what the window layer keeps for the calling thread (its error text, its current
// context): a thread that took a device's context calls it before it ends.
void ReleaseThreadState();

}  // namespace platform::gpu
