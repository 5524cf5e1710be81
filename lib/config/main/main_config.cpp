#include "config/main/main_config.hpp"

#include "config/files/param_file.hpp"

ParamFile& MainConfig() {
  // Deliberately leaked: exit handlers and static destructors of other modules may still
  // look entries up after this module's statics would have been torn down.
  static ParamFile* const file = new ParamFile();
  return *file;
}
