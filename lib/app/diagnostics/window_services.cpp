#include "app/diagnostics/window_services.hpp"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "app/diagnostics/freeze_watchdog.hpp"
#include "app/diagnostics/app_state.hpp"
#include "app/main_window.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "app/shell_services.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/window/window.hpp"
#include "script/commands/text_utf16.hpp"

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

bool ReceiveParentData(uint64_t size) {
  ReleasePendingModel();
  if (ViewerSectionHandle == 0 || ViewerMutexHandle == 0) {
    WarningMessage("Handles not inherited.");
    return false;
  }
  const platform::WaitResult wait = platform::WaitForObjectHandle(ViewerMutexHandle, kParentDataWaitMs);
  if (wait != platform::WaitResult::Signalled) {
    WarningMessage("%s", wait == platform::WaitResult::Timeout ? "Timeout during waiting for data" : "Lock object failed");
    return false;
  }
  platform::SectionView view;
  bool received = false;
  if (view.Map(ViewerSectionHandle)) {
    if (size > view.Size() || size > INT32_MAX) {
      // The handles stay: the tool goes on using the same section for its next transfer.
      WarningMessage("Parent data of %llu bytes passes the end of its %zu-byte section",
                     static_cast<unsigned long long>(size), view.Size());
    } else {
      PendingModel.data.assign(view.Data(), view.Data() + size);
      PendingModel.size = static_cast<int32_t>(size);
      PendingModel.pending = true;
      RedrawRequested = true;
      received = true;
    }
  }
  platform::ReleaseMutexHandle(ViewerMutexHandle);
  return received;
}

void ReloadChangedData() {
  GlobalFreezeWatchdog().Disable();
  // The material bank sits above the shell: reached through the program's services.
  GetShellServices().ReloadChangedMaterials();
  GlobalFreezeWatchdog().Enable();
}
