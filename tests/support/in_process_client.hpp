#pragma once

// The game client run inside a test's process, for end-to-end tests that drive it the way a
// user does and read the world's state: the program's own start-up (AppStartUp with the
// program's shell services, app/game_services.cpp and app/engine_host.cpp, which the test
// target builds in) on the packed sample content, in a window on an Xvfb server of the
// harness's own. Keys, mouse and window events go in through platform/input's synthesised
// events (SDL's event queue, the road real input takes); frames are stepped with the frame
// loop's own pump and frame; the world is read through TheWorld.
//
// One client per process (the program's services are process-wide): a test target of its own.
// The run folder, HOME, the XDG folders and the profile folder are below a temporary folder, so
// nothing reaches the account's own files. Main thread only.
//
// Header-only: only the client's test target links what it needs (the application shell, the
// world and the device engine).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/entry_point.hpp"
#include "app/frame_loop.hpp"
#include "core/math/vector3.hpp"
#include "d3d9/engdd9.hpp"
#include "entity/entity.hpp"
#include "game_services.hpp"
#include "platform/input/synthetic_input.hpp"
#include "platform/os/folders.hpp"
#include "render_base/engine.hpp"
#include "render_base/texture_bank.hpp"
#include "tests/support/screenshots.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb_server.hpp"
#include "world/world.hpp"

namespace test_support {

class InProcessClient {
public:
  // Starts the client with `arguments` (the program's own, e.g. a mission bank as the file
  // argument) in a 640 x 360 window; false with the reason when it cannot (no Xvfb, no
  // sample content, no world after start-up).
  bool Start(const std::vector<std::string>& arguments, std::string* why) {
    // The program's services are made once per process: a second client would find them used.
    static bool clientStarted = false;
    if (clientStarted) {
      *why = "one client per process: run each test alone (CTest runs each in a process of its own)";
      return false;
    }
    clientStarted = true;
    if (!HaveXvfb()) {
      *why = "Xvfb is not installed (scripts/setup installs it)";
      return false;
    }
    if (!xvfb_.Start(why, "1024x768x24")) return false;
    namespace fs = std::filesystem;
    const fs::path run = dir_.Path() / "run", home = dir_.Path() / "home";
    profiles_ = dir_.Path() / "profiles";
    std::error_code error;
    for (const fs::path& p : {run, home, profiles_, home / "runtime"}) fs::create_directories(p, error);
    fs::permissions(home / "runtime", fs::perms::owner_all, error);
    for (const char* folder : {"dta", "anims", "missions"})
      fs::create_directory_symlink(fs::path(SIM_CONTENT_DIR) / folder, run / folder, error);
    if (error) {
      *why = "no sample content at " + std::string(SIM_CONTENT_DIR);
      return false;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    fs::current_path(run, error);
    std::vector<std::string> all = {"Vexa2Exp", "-window", "-x=640", "-y=360", "-profiles=" + profiles_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    platform::SetCommandLine(all);
    InstallGameServices();
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    AppStartUp(static_cast<int>(argv.size()), argv.data());
    started_ = true;
    if (TheWorld == nullptr) {
      *why = "the client has no world after its start";
      return false;
    }
    // Xvfb runs no window manager, so the window never gets the focus a user's window has:
    // it is given here (without it the program counts as paused and reads no keys).
    if (!platform::PushSyntheticFocus(true)) {
      *why = "the display takes no events";
      return false;
    }
    Step(1);
    return true;
  }
  ~InProcessClient() {
    if (started_) Shutdown();
  }

  // Passes of the program's own message pump: each serves the window's messages and the
  // synthesised events, then runs one frame of the frame loop (its time step, the input
  // devices, the world's step and drawing).
  void Step(int frames) {
    for (int i = 0; i < frames; i++) PumpMessages(false);
  }
  // A key goes down or up (`usage`: the key's USB HID usage); the next frame reads it.
  bool PressKey(uint32_t usage) { return platform::PushSyntheticKey(usage, true); }
  bool ReleaseKey(uint32_t usage) { return platform::PushSyntheticKey(usage, false); }
  // A key held the way a player holds it: pressed, frames stepped until `reached` holds (at most
  // `maxFrames`), then released and one more frame stepped so the release is read. Whether
  // `reached` held while the key was down.
  template <class Condition>
  bool HoldKey(uint32_t usage, int maxFrames, Condition reached) {
    if (!PressKey(usage)) return false;
    bool done = false;
    for (int frame = 0; frame < maxFrames && !done; frame++) {
      Step(1);
      done = reached();
    }
    const bool released = ReleaseKey(usage);
    Step(1);
    return done && released;
  }
  // A key pressed and released with a frame between, so that frame reads it down.
  bool TapKey(uint32_t usage) { return HoldKey(usage, 1, [] { return true; }); }
  // The mouse moved by (dx, dy) pixels (right and down positive), a button (0 left, 1 right, 2
  // middle) going down or up, the wheel turned by notches (positive away from the user); each
  // read by the next frame.
  bool MoveMouse(int32_t dx, int32_t dy) { return platform::PushSyntheticMouseMotion(dx, dy); }
  bool PressMouseButton(int button) { return platform::PushSyntheticMouseButton(button, true); }
  bool ReleaseMouseButton(int button) { return platform::PushSyntheticMouseButton(button, false); }
  bool TurnMouseWheel(int32_t notches) { return platform::PushSyntheticMouseWheel(notches); }
  // The user closes the window, served by the next pass: the program's main loop would end at
  // its next turn (QuitRequested), and the harness's end shuts the program down in order.
  bool CloseWindow() {
    if (!platform::PushSyntheticWindowClose()) return false;
    Step(1);
    return QuitRequested.load();
  }

  // Steps frames (at most `maxFrames`) until no texture is loading and the eye's exposure has
  // held still for two frames, the state in which the client's screenshot option saves its
  // pictures; false when it never is (or there is no device engine).
  bool StepUntilSettled(int maxFrames = 20000) {
    auto* engine = dynamic_cast<EngineDD9*>(TheEngine);
    if (!engine) return false;
    int settled = 0;
    for (int i = 0; i < maxFrames && settled < 2; i++) {
      Step(1);
      const AbstractTextBank* bank = engine->TextBank();
      const bool loading = bank && (bank->PendingLoadCount() > 0 || bank->ShortUseCount() > 0);
      const float change = engine->LastApertureChange();
      settled = change >= 0.0f && change <= 0.0005f && !loading ? settled + 1 : 0;
    }
    return settled >= 2;
  }
  // The engine's own picture saved as `name`.png in the profile folder once the view has settled
  // (StepUntilSettled): its pixels (empty when it could not be saved or read) and its file in
  // `file`.
  std::vector<uint32_t> SavePicture(const char* name, std::filesystem::path* file = nullptr, int maxFrames = 20000) {
    std::vector<uint32_t> pixels;
    auto* engine = dynamic_cast<EngineDD9*>(TheEngine);
    if (!engine || !StepUntilSettled(maxFrames) || !engine->SaveScreenshot(name)) return pixels;
    const std::filesystem::path found = screenshot_files::FindFile(profiles_, std::string(name) + ".png");
    uint32_t width = 0, height = 0;
    if (found.empty() || !screenshot_files::DecodePng(found, &width, &height, &pixels)) pixels.clear();
    if (file) *file = found;
    return pixels;
  }
  // The X display of the harness's server, for what a user does to the window from outside
  // (tests/support/x11_windows with this process's id).
  const std::string& XDisplay() const { return xvfb_.Display(); }

  // The player's unit (null when the world has none) and its position.
  Entity* Player() const { return TheWorld ? TheWorld->GetRealPlayerPerson() : nullptr; }
  Vector3 PlayerPosition() const {
    const Entity* player = Player();
    return player ? player->Position() : Vector3();
  }
  const std::filesystem::path& ProfileFolder() const { return profiles_; }

private:
  XvfbServer xvfb_;
  TempDir dir_;
  std::filesystem::path profiles_;
  bool started_ = false;
};

}  // namespace test_support
