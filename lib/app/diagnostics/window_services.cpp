#include "app/diagnostics/window_services.hpp"

#include <cstdarg>
#include <cstdio>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/main_window.hpp"
#include "app/shell_services.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/window/window.hpp"
#include "script/commands/text_utf16.hpp"

namespace {

std::vector<uint8_t> gParentData;

}  // namespace

void SetMainWindowTextF(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::u16string title;
  Utf8ToUtf16(text, std::char_traits<char>::length(text), title);
  platform::SetWindowTitle(MainWindow, title);
}

void FlushKeyboardMessages() { platform::RemoveAppMessages(platform::kMsgKeyFirst, platform::kMsgKeyLast); }

void PostDestroyMainWindow() {
  if (!MainWindow) {
    // No window to destroy (a start that never made one): the quit message ends the loop the
    // same way the window's destroy handler would.
    platform::PostQuit(0);
    return;
  }
  // The destroy runs on the pump: the window layer destroys the window when its destroy
  // request arrives, calling the procedure's destroy handler.
  platform::PostAppMessage(MainWindow, platform::kMsgDestroy, 0, 0);
}

void DestroyEngine() { GetShellServices().DestroyEngine(); }

bool ReceiveParentData(size_t size) {
  gParentData.clear();
  gParentData.shrink_to_fit();
  SeverityMessage(2, "Handles not inherited.");
  return false;
}

const std::vector<uint8_t>& ParentData() { return gParentData; }

void ReloadChangedData() {
  GlobalFreezeWatchdog().Disable();
  // The material bank sits above the shell: reached through the program's services.
  GetShellServices().ReloadChangedMaterials();
  GlobalFreezeWatchdog().Enable();
}
