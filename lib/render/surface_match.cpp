#include "render/surface_match.hpp"

#include <cstring>
#include <string>

#include "config/tree/param_entry.hpp"
#include "render_base/texture.hpp"

namespace {

constexpr size_t kSuffixLength = 6;
constexpr size_t kMaxShortenedPattern = 256;

bool PlainMatch(const char* pattern, const char* name) {
  for (;; pattern++, name++) {
    if (*pattern == '*') return true;
    if (*pattern == 0) return *name == 0;
    if (*name == 0) return false;
    if (*pattern != '?' && *pattern != *name) return false;
  }
}

}  // namespace

bool SurfacePatternMatches(const char* pattern, const char* name) {
  if (PlainMatch(pattern, name)) return true;
  const size_t lp = std::strlen(pattern);
  const size_t ln = std::strlen(name);
  if (lp != ln + kSuffixLength) return false;
  for (size_t i = lp - kSuffixLength; i < lp; i++) {
    if (pattern[i] != '?') return false;
  }
  if (ln >= kMaxShortenedPattern) return false;
  return PlainMatch(std::string(pattern, ln).c_str(), name);
}

int FindSurfaceByPattern(const AutoArray<RStringCT>& patterns, const char* name) {
  for (int i = 0; i < patterns.Size(); i++) {
    if (patterns[i].IsEmpty()) continue;
    if (SurfacePatternMatches(patterns[i].CStr(), name)) return i;
  }
  return -1;
}

void SurfaceInfoTable::Load(const ParamEntry* cfg) {
  patterns_.Clear();
  surfaces_.Clear();
  if (!cfg || !cfg->IsClass()) return;
  for (int i = 0; i < cfg->GetEntryCount(); i++) {
    ParamEntryPtr cls = cfg->GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    ParamEntryPtr files = cls->FindEntry("files");
    patterns_.Add(files.NotNull() && !files->IsClass() && !files->IsArray() ? files->GetValue() : RStringCT());
    surfaces_.Add(Ref<SurfaceInfo>(new SurfaceInfo(cls->GetName().CStr())));
  }
}

SurfaceInfo* SurfaceInfoTable::Find(const char* textureName) const {
  const int i = textureName ? FindSurfaceByPattern(patterns_, textureName) : -1;
  return i >= 0 ? surfaces_[i].GetRef() : nullptr;
}

SurfaceInfoTable& GSurfaceInfoTable() {
  static SurfaceInfoTable table;
  return table;
}
