#include "app/entry_point.hpp"
#include "game_services.hpp"
#include "platform/os/folders.hpp"

// The program: hands its arguments to the shell's entry point, which never returns.
int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  InstallGameServices();
  AppMain(argc, argv);
}
