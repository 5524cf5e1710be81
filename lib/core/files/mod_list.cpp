#include "core/files/mod_list.hpp"

AutoArray<ModInfo>& ModList() {
  static AutoArray<ModInfo>* const list = new AutoArray<ModInfo>();
  return *list;
}
