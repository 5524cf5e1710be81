#include "script/values/script_pool.hpp"

#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"

void ScriptPoolExhausted(const char* name) {
  ErrorMessage("Out of memory: no block left in the pool %s", name);
  std::abort();
}
