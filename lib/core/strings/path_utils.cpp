/*
 * Cuts file names, extensions and titles out of backslash paths, and brings resource names to one
 * lower-case form with a default extension. The pointer helpers only search the given text; the
 * others fill a caller's buffer or array, or return a string.
 */
#include "core/strings/path_utils.hpp"

#include <cstring>

#include "core/strings/string_utils.hpp"

const char* GetFileNameFromPath(const char* path) {
  if (const char* slash = std::strrchr(path, '\\')) return slash + 1;
  // Testing path[0] first keeps the read of path[1] inside an empty text.
  if (path[0] && path[1] == ':') return path + 2;
  return path;
}

const char* GetFileExtension(const char* path) {
  // Searching only the file name leaves out a folder's dot: a.b\c gives the end of the text, not
  // .b\c.
  const char* name = GetFileNameFromPath(path);
  if (const char* dot = std::strrchr(name, '.')) return dot;
  return name + std::strlen(name);
}

void GetFileTitle(char* out, const char* path, int size) {
  if (size <= 0) return;
  const char* slash = std::strrchr(path, '\\');
  // A drive prefix is kept here: c:map.v2.txt gives c:map.
  const char* name = slash ? slash + 1 : path;
  size_t length = std::strcspn(name, ".");
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  std::memcpy(out, name, length);
  out[length] = 0;
}

RStringCT NormalizeFileName(const RStringCT& name, const char* defaultExtension) {
  if (name.IsEmpty()) return RStringCT();
  const char* text = name.CStr();
  if (text[0] == '#') return name;
  if (text[0] == '\\') text++;
  char buffer[kTextBufferSize];
  std::strncpy(buffer, text, kTextBufferSize - 1);
  // strncpy writes no NUL when the text fills the whole count.
  buffer[kTextBufferSize - 1] = 0;
  const char* slash = std::strrchr(buffer, '\\');
  const char* fileName = slash ? slash + 1 : buffer;
  if (!std::strchr(fileName, '.') && defaultExtension) AppendBounded(buffer, defaultExtension);
  // Folding comes last so that the appended extension is folded too: \Data\Tree with .T3D becomes
  // data\tree.t3d.
  ToLowerInPlace(buffer);
  return RStringCT(buffer);
}

RStringCT NormalizeShapeName(const RStringCT& name) { return NormalizeFileName(name, ".t3d"); }
RStringCT NormalizeAnimationName(const RStringCT& name) { return NormalizeFileName(name, ".rtm"); }
RStringCT NormalizeTextureName(const RStringCT& name) { return NormalizeFileName(name, ".taa"); }
RStringCT NormalizeSoundName(const RStringCT& name) { return NormalizeFileName(name, ".wss"); }

void SplitFileNames(const RStringCT& list, AutoArray<RStringCT>& out) {
  ForEachListItem(
      list,
      [](const char* item, void* context) {
        const char* slash = std::strrchr(item, '\\');
        const char* name = slash ? slash + 1 : item;
        // The item a\b/c.wss gives c.wss; one that ends in a separator leaves an empty name and is
        // skipped.
        if (const char* forward = std::strrchr(name, '/')) name = forward + 1;
        if (*name) static_cast<AutoArray<RStringCT>*>(context)->Add(RStringCT(name));
        return false;
      },
      &out);
}
