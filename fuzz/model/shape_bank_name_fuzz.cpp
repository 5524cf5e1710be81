// Models asked of the shape bank by name, as configurations, saves and scripts name them: the
// input is a flags byte (the bank's flag bits it keeps), the name up to the first 0x00 byte,
// then the model file's bytes, written as "m.p3d" and "sub/m.p3d" in a temporary folder made
// once per process, which becomes the working folder (the data root). The name is asked with
// its flags and again (the model held), found, asked as a preload, and everything is released
// at the end. Names keep to letters, digits, '_', '-', ' ', '.' and inner '\' without "..":
// the target reads no file outside its folder; what the name resolves to is the bank's work.
// Whatever the bytes, this ends, and nothing of one input stays for the next.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/diagnostics/app_frame_functions.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton_source.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

void Enter() {
  static const bool entered = [] {
    char pattern[] = "/tmp/shape_bank_name_fuzz_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    if (chdir(pattern) != 0) std::abort();
    if (mkdir("sub", 0700) != 0) std::abort();
    return true;
  }();
  (void)entered;
}

void Write(const char* path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

bool NameStaysInside(const std::string& name) {
  if (name.empty()) return true;
  if (name[0] == '\\' || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == ' ' || c == '.' || c == '\\';
    if (!plain) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  Enter();
  if (size == 0) return 0;
  const int flags = data[0] & (ShapeBank::kReversed | ShapeBank::kShadow | ShapeBank::kNoModelKind | ShapeBank::kStoredOnly);
  size_t at = 1;
  while (at < size && data[at] != 0) at++;
  const std::string name(reinterpret_cast<const char*>(data + 1), at - 1);
  if (at < size) at++;
  if (!NameStaysInside(name)) return 0;
  Write("m.p3d", data + at, size - at);
  Write("sub/m.p3d", data + at, size - at);
  ShapeBank& bank = ShapeBank::Global();
  {
    const Ref<LODShapeWithShadow> first = bank.New(name.c_str(), flags);
    const Ref<LODShapeWithShadow> again = bank.New(name.c_str(), flags);
    if (first.GetRef() != again.GetRef()) std::abort();
    if (bank.Find(name.c_str(), flags) != first.GetRef()) std::abort();
    Ref<LODShapeWithShadow> preloaded;
    if (bank.NewPreloaded(name.c_str(), flags, preloaded) && preloaded.GetRef() != first.GetRef()) std::abort();
  }
  bank.ReleaseAll();
  GTexMaterialBank().ReleaseCache();
  SkeletonSourceBank::Clear();
  return 0;
}
