#include "core/diagnostics/app_info_functions.hpp"

namespace {

union BaseInfoHolder {
  ApplicationInfoFunctions instance;
  constexpr BaseInfoHolder() : instance() {}
  ~BaseInfoHolder() {}
};
constinit BaseInfoHolder GBaseInfo;

}  // namespace

// Weak, like GFrameFunctions: the application shell's library defines it again at link time.
__attribute__((weak)) constinit ApplicationInfoFunctions* GApplicationInfoFunctions =
    &GBaseInfo.instance;

ApplicationInfoFunctions* BaseApplicationInfoFunctions() {
  return &GBaseInfo.instance;
}
