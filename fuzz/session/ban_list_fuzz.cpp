// The ban file's reader on any bytes: every id it yields is non-empty, at most 255 characters,
// free of separators and listed once; the list written back reads as the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "session/server/ban_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> list;
  ParseBanList(reinterpret_cast<const char*>(data), size, list);
  for (size_t i = 0; i < list.size(); i++) {
    const std::string& id = list[i];
    if (id.empty() || id.size() > kMaxBanIdLength) std::abort();
    if (id.find_first_of(" \t\r\n\v\f,;") != std::string::npos) std::abort();
    for (size_t j = 0; j < i; j++) {
      if (list[j] == id) std::abort();
    }
  }
  const std::string text = BanListText(list);
  std::vector<std::string> again;
  ParseBanList(text.data(), text.size(), again);
  if (again != list) std::abort();
  return 0;
}
