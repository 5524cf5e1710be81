// Reads arbitrary markup as a script's parseText gives it (mission text is outside input):
// whatever the bytes, the tree is built within its depth limits and its plain text is read back.
//
// Input: the markup (a zero byte ends it early, as in a script string).

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/text/structured_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string markup(reinterpret_cast<const char*>(data), size);
  Ref<INode> root = CreateTextStructured(nullptr, markup.c_str());
  if (root.IsNull()) __builtin_trap();
  const std::string plain = GetPlainText(root.GetRef());
  // Markup only removes or replaces: the plain text is never longer than one line break per
  // input byte plus the bytes themselves.
  if (plain.size() > 2 * markup.size() + 1) __builtin_trap();
  return 0;
}
