// Small services the landscape performs for other subsystems: the terrain editor's selection as
// the scripts see it, the clutter type index, and the readiness of a file's data.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/files/file_buffer.hpp"
#include "core/io/qi_stream.hpp"
#include "terrain/clutter.hpp"
#include "terrain/landscape.hpp"

void Landscape::PublishEditorSelection(const std::vector<EditorSelectionRecord>& records) {
  const LandscapeWorldLink& link = GetWorldLink();
  if (link.EditorSelectionHeld()) return;
  std::vector<Object*> objects;
  objects.reserve(records.size());
  // An id the landscape does not hold adds nothing.
  for (const EditorSelectionRecord& r : records) {
    if (Object* object = FindObjectNear(r.id, r.position)) objects.push_back(object);
  }
  link.SetEditorSelection(objects);
}

int Landscape::ClutterTypeIndex(const ClutterType* type) const {
  const AutoArray<ClutterType>& types = GetClutterTypes();
  for (int i = 0; i < types.Size(); i++) {
    if (&types[i] == type) return i;
  }
  return -1;
}

bool Landscape::CheckFileReady(const char* name) const {
  if (!name || !std::strchr(name, '.')) return true;
  QIFStreamB in;
  in.OpenBankOrFile(name);
  if (in.fail()) return false;
  FileRequestArgs args;
  args.priority = 1000;
  const int64_t size = std::clamp<int64_t>(in.GetDataSize(), 0, UINT32_MAX);
  return in.PreloadBuffer(args, 0, static_cast<uint32_t>(size));
}
