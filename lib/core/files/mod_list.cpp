/*
 * Creates the list on the first call and returns that same list afterwards.
 */
#include "core/files/mod_list.hpp"

std::vector<ModInfo>& ModList() {
  static std::vector<ModInfo>* const list = new std::vector<ModInfo>();
  return *list;
}
