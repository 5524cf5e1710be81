#include "core/diagnostics/app_info_functions.hpp"

namespace {

union BaseInfoHolder {
  ApplicationInfoFunctions instance;
  constexpr BaseInfoHolder() : instance() {}
  ~BaseInfoHolder() {}
};
constinit BaseInfoHolder GBaseInfo;

}  // namespace

constinit ApplicationInfoFunctions* GApplicationInfoFunctions = &GBaseInfo.instance;

ApplicationInfoFunctions* BaseApplicationInfoFunctions() {
  return &GBaseInfo.instance;
}
