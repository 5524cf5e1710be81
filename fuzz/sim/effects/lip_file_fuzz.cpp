// Reads arbitrary bytes as a lip-sync file, then forms lip file names from the first line taken
// as a sound name. Long lines, numbers out of range, bytes of every kind and names that try to
// leave the data roots must end in a record (or an empty name), never in a crash.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "sim/effects/sounds/lip_sync.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LipSyncInfo info;
  info.Read(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < info.Entries().Size(); i++) {
    volatile int phase = info.Entries()[i].phase;
    (void)phase;
  }
  if (info.Frame() != 0.0f && !(info.InvFrame() > 0.0f)) __builtin_trap();

  const char* text = reinterpret_cast<const char*>(data);
  const size_t line = std::find(text, text + size, '\n') - text;
  const std::string sound(text, line);
  const RStringCT name = LipSyncInfo::LipFileName(sound.c_str());
  if (!name.IsEmpty()) {
    const char* n = name.CStr();
    // Nothing that leaves the roots comes out: no root, drive or "." / ".." component.
    if (n[0] == '\\' || std::strchr(n, '/') || std::strchr(n, ':')) __builtin_trap();
    for (const char* c = n; *c;) {
      const char* e = std::strchr(c, '\\');
      const size_t len = e ? static_cast<size_t>(e - c) : std::strlen(c);
      if ((len == 1 && c[0] == '.') || (len == 2 && c[0] == '.' && c[1] == '.')) __builtin_trap();
      c += len + (e ? 1 : 0);
    }
  }
  return 0;
}
