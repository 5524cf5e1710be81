/*
 * Formats the application's blocks of a crash report in advance and keeps each as finished text in
 * static memory. The prepare and set functions build a string and publish it; the write functions
 * pass the published text to a descriptor without formatting or allocating. Both sides share two
 * PreparedText objects, whose atomic index selects the buffer to read. A new call replaces the
 * whole block, so the report shows the state of the last call.
 */
#include "app/diagnostics/crash_context.hpp"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/shell_services.hpp"
#include "core/memory/mem_functions.hpp"
#include "platform/os/crash_signals.hpp"

namespace {

constexpr size_t kBlockBytes = 16384;
constexpr size_t kAddonLineLimit = 81;

// Two buffers per block: the crash reads the published one while the next is filled.
struct PreparedText {
  char text[2][kBlockBytes] = {};
  std::atomic<int> current{0};

  void Publish(const std::string& value) {
    // The hidden buffer is filled and terminated before the index is stored, so a reader that sees
    // the new index finds complete text. This relies on a single writer: two at once would pick
    // the same buffer. Text beyond 16,383 bytes is cut.
    const int next = 1 - current.load();
    const size_t n = value.size() < kBlockBytes - 1 ? value.size() : kBlockBytes - 1;
    std::memcpy(text[next], value.data(), n);
    text[next][n] = 0;
    current.store(next);
  }
  const char* Get() const { return text[current.load()]; }
};

PreparedText gCrashInfo;
PreparedText gMissionContext;

// The result is limited to 1,023 characters, line end included. Formats with a single %s simply
// ignore `b`.
void AppendLine(std::string& out, const char* format, const char* a, const char* b = "") {
  char line[1024];
  std::snprintf(line, sizeof(line), format, a, b);
  out += line;
}

bool WriteText(int file, const char* text) {
  const size_t n = std::strlen(text);
  if (file < 0 || n == 0) return false;
  platform::CrashFileWrite(file, text, n);
  return true;
}

}  // namespace

void PrepareCrashInfo(const std::vector<std::string>& addons, const std::vector<std::string>& mods) {
  EngineReportInfo engine;
  if (!GetShellServices().EngineReportInfo(engine)) {
    // Publishing the empty text also withdraws a block prepared earlier.
    gCrashInfo.Publish(std::string());
    return;
  }
  std::string out;
  AppendLine(out, "Allocator: %s\r\n", AllocatorLibraryName());
  AppendLine(out, "graphics:  %s\r\n", engine.adapter.c_str());
  char resolution[128];
  std::snprintf(resolution, sizeof(resolution), "resolution:  %dx%dx%d%s\r\n", engine.width, engine.height,
                engine.bpp, engine.wBuffer ? ", w-buffer" : "");
  out += resolution;
  out += "Addons:\r\n";
  size_t lineLength = 0;
  bool any = false;
  for (const std::string& item : addons) {
    // With 50 bytes counted on the line, a name of 31 reaches 81 and starts a new line, while one
    // of 30 stays. The first test keeps an overlong name from producing an empty line before it.
    if (lineLength > 0 && lineLength + item.size() >= kAddonLineLimit) {
      out += "\r\n";
      lineLength = 0;
    }
    AppendLine(out, lineLength == 0 ? "  %s" : ", %s", item.c_str());
    lineLength += item.size();
    any = true;
  }
  if (any) out += "\r\n";
  std::string joined;
  for (const std::string& mod : mods) {
    if (!joined.empty()) joined += ';';
    joined += mod;
  }
  if (!mods.empty()) AppendLine(out, "Mods: %s\r\n", joined.c_str());
  gCrashInfo.Publish(out);
}

void SetCrashMissionContext(const std::string& mission, const std::string& folder, const std::string& world,
                            const std::string& campaign, const std::string& battle, const std::string& missionName) {
  std::string out;
  // The folder is shown only when it tells more than the mission name does.
  if (folder.empty() || folder == mission) AppendLine(out, "file:     %s\r\n", mission.c_str());
  else AppendLine(out, "file:     %s (%s)\r\n", mission.c_str(), folder.c_str());
  AppendLine(out, "world:    %s\r\n", world.c_str());
  if (!campaign.empty()) AppendLine(out, "campaign: %s\r\n", campaign.c_str());
  if (!battle.empty()) AppendLine(out, "battle:   %s\r\n", battle.c_str());
  if (!missionName.empty()) AppendLine(out, "mission:  %s\r\n", missionName.c_str());
  gMissionContext.Publish(out);
}

std::string CrashInfoText() { return gCrashInfo.Get(); }
std::string CrashMissionContextText() { return gMissionContext.Get(); }

bool WriteCrashInfoText(int file) { return WriteText(file, gCrashInfo.Get()); }

void WriteMissionContextText(int file) { WriteText(file, gMissionContext.Get()); }
