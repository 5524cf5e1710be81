// Test child of the add-on tests: places the report file at argv[2], makes argv[1] the
// working folder (the data root) and runs the start-up's data steps in their order. A fatal
// error ends it with exit code 1, as it ends the program; a start-up that gets through all the
// steps ends with 0.

#include "app/addon_loading.hpp"
#include "app/ksd_frame_functions.hpp"
#include "app/mod_list.hpp"
#include "app/report_file.hpp"
#include "platform/os/folders.hpp"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  platform::SetCommandLine(argc, argv);
  InstallAppFrameFunctions();
  GlobalReportFile().Relocate(argv[2]);
  if (!platform::SetCurrentFolder(argv[1])) return 2;
  AssembleModList();
  OpenDataFolderBanks(kDtaFolderRequest);
  LoadCoreStringTables();
  LoadCoreConfig();
  InitApplication();
  return 0;
}
