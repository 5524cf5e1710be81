#pragma once

// The engine's command ring: the ring of command_buffer.hpp replaying and releasing its
// slots through the engine (engdd9_command_buffers.cpp).

#include "d3d9/command_buffer.hpp"
#include "d3d9/engdd9.hpp"
#include "platform/gpu/gl_device.hpp"

class EngineDD9::CommandRing final : public RenderCommandRing {
public:
  explicit CommandRing(EngineDD9& engine) : engine_(engine) {}
  // The thread replays through this object: it stops before the object goes.
  ~CommandRing() override { StopThread(); }

protected:
  void Play(RenderCBToPlay& slot) override { engine_.ReplaySlot(slot); }
  void Release(RenderCBToPlay& slot) override { engine_.ReleaseSlot(slot); }
  void BeforeThreadReplay() override { engine_.RenderThreadTakesDevice(); }
  void AfterThreadReplay() override { engine_.RenderThreadReturnsDevice(); }
  // The device's context may have been current on this thread.
  void ThreadExit() override { platform::gpu::ReleaseThreadState(); }

private:
  EngineDD9& engine_;
};
