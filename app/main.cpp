#include "app/entry_point.hpp"
#include "game_services.hpp"
#include "platform/os/console.hpp"
#include "platform/os/folders.hpp"

// The program's first moments, from its first static initialiser on: a stop request of a
// terminal or a service manager that arrives while the program loads is recorded and seen by
// its first frame, which shuts the program down in order (by default the signal would end the
// process at once). Stop signals the process was started with blocked are unblocked here.
namespace platform {
extern "C" void SimProgramEarlyStart() {
  InstallStopRequestHandler();
  UnblockStopSignals();
}
}  // namespace platform

// The program: hands its arguments to the shell's entry point, which never returns.
int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  InstallGameServices();
  AppMain(argc, argv);
}
