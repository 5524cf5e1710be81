// Test child of the crash-handler tests: places the report file at argv[1] and then fails in
// the way argv[2] names. The write to address 0 exists only here, as a test trigger.
//
//   segv      a write to address 0 on the main thread
//   autotest  the same with the terminate-after-crash flag set
//   fatal     ErrorMessage (the fatal path, which writes no stack file)

#include <cstdint>
#include <cstring>

#include "app/ksd_frame_functions.hpp"
#include "app/report_file.hpp"
#include "platform/os/folders.hpp"

namespace {

// Neither sanitizer may turn the fault into a report of its own first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteToAddressZero() {
  volatile int* volatile target = nullptr;
  *target = 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  platform::SetCommandLine(argc, argv);
  InstallAppFrameFunctions();
  ReportFile& report = GlobalReportFile();  // installs the crash filter
  int stackTop = 0;
  report.SetStackTop(reinterpret_cast<uintptr_t>(&stackTop));
  report.Relocate(argv[1]);
  LogMessage("child started");
  if (std::strcmp(argv[2], "segv") == 0) {
    WriteToAddressZero();
  } else if (std::strcmp(argv[2], "autotest") == 0) {
    report.SetTerminateAfterCrash(true);
    WriteToAddressZero();
  } else if (std::strcmp(argv[2], "fatal") == 0) {
    ErrorMessage("fatal on purpose");
  }
  return 3;  // not reached in any mode
}
