#include "app/viewer/tessler_functions.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/process_list.hpp"
#include "app/shell_services.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/last_error.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"

std::string TesslerRegistryValueName(const char* value) {
  return std::string(platform::kRegistryLocalMachine) + "/" + kTesslerRegistryKey + "/" + value;
}

int RunConverter(const char* source, const char* destination, const char*, platform::ChildProcess* process) {
  const std::string key = platform::RegistryKeyPath(platform::kRegistryLocalMachine, kTesslerRegistryKey);
  std::string path, exe;
  for (auto [name, out] : {std::pair<const char*, std::string*>{"path", &path}, {"exe", &exe}}) {
    if (!platform::SystemRegistry().GetString(key, name, out) || out->empty()) {
      std::fprintf(stderr, "Cannot read registry %s\n", TesslerRegistryValueName(name).c_str());
      return -1;
    }
  }
  std::string folder = path;
  // The converter is the folder and the file name joined as they stand.
  const std::string executable = path + exe;
  const std::vector<std::string> args = {"-C", platform::CurrentFolder(), source ? source : "",
                                         destination ? destination : ""};
  platform::ChildProcess child;
  if (!child.Start(executable, args, folder)) {
    std::fprintf(stderr, "Error: %d Cannot run %s\n", static_cast<int>(platform::LastError()), exe.c_str());
    return -1;
  }
  if (process) {
    *process = std::move(child);
  } else {
    child.Wait(-1);
  }
  return 0;
}

BrakkorTesslerFunctions::~BrakkorTesslerFunctions() { StopKeeper(); }

void BrakkorTesslerFunctions::StopKeeper() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (keeper_.joinable()) keeper_.join();
  stopping_ = false;
  tickAsked_ = false;
}

bool BrakkorTesslerFunctions::SessionOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessionOpen_;
}

int BrakkorTesslerFunctions::Make(const char* source, const char* destination, const char* rule,
                                  platform::ChildProcess* process) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!sessionOpen_) {
    // The last session's keeper (if any) closed the session under this lock and does nothing
    // after releasing it but end, so it is joined here without letting go of the lock: no
    // other conversion can find the session closed meanwhile and start a second keeper.
    if (keeper_.joinable()) keeper_.join();
    sessionOpen_ = true;
    recentActivity_ = false;
    keeper_ = std::thread([this] { KeeperLoop(); });
    std::fputs("Converting resources, please wait -----------\r\n", stdout);
  }
  recentActivity_ = false;
  const int result = RunConverter(source, destination, rule, process);
  std::fputs("---------------------------------------------\r\n", stdout);
  std::fflush(stdout);
  return result;
}

void BrakkorTesslerFunctions::KeeperLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  recentActivity_ = false;
  for (;;) {
    // Each period takes the flag and sets it; a conversion in between clears it again. A flag
    // found still set means nothing was converted for a whole period.
    wake_.wait_for(lock, std::chrono::milliseconds(keeperPeriodMs_), [this] { return stopping_ || tickAsked_; });
    if (stopping_) break;
    tickAsked_ = false;
    const bool idle = recentActivity_;
    recentActivity_ = true;
    ticks_++;
    ticked_.notify_all();
    if (idle) break;
  }
  sessionOpen_ = false;
  ticked_.notify_all();
}

bool BrakkorTesslerFunctions::KeeperTickForTest() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!sessionOpen_) return false;
  const uint64_t before = ticks_;
  tickAsked_ = true;
  wake_.notify_all();
  ticked_.wait(lock, [&] { return ticks_ != before || !sessionOpen_; });
  return true;
}

namespace {

// The shell's side of texture making. Background conversions are kept by the shell's process
// list: the converter that is added waits there (limit 1) until it has ended, while a request
// of another loader for the same file finds it pending at once; the texture stays unloaded in
// the engine's texture bank from the request until the converter's end.
class ShellTextureMakeServices : public TextureMakeServices {
public:
  bool EngineHasNoDevice() override {
    ShellServices& services = GetShellServices();
    return !services.HasEngine() || !services.EngineCanDraw();
  }
  bool IsConversionPending(const std::string& converted) override {
    return GlobalProcessList().Contains(converted);
  }
  void AddPendingConversion(const std::string& converted, platform::ChildProcess&& process) override {
    // Returns once the converter has ended: with the limit of 1 the list waits for every
    // child it holds before it takes another one.
    GlobalProcessList().Add(converted, std::move(process));
    ReloadTexture(converted);
  }
  void KeepTextureUnloaded(const std::string& converted) override {
    GetShellServices().KeepTextureUnloaded(converted);
  }
  void ReloadTexture(const std::string& converted) override { GetShellServices().ReloadTexture(converted); }
  void SetFreezeCheck(bool enabled) override {
    if (enabled) GlobalFreezeWatchdog().Enable();
    else GlobalFreezeWatchdog().Disable();
  }
};

}  // namespace

void InstallViewerFileMake() {
  static BrakkorTesslerFunctions maker;
  static ShellTextureMakeServices services;
  SetFileMakeFunctions(&maker);
  SetTextureMakeServices(&services);
}
