/*
 * Walks a class of the main configuration in step with the main configuration itself and acts on
 * pairs of entries that share a name. Both public passes find their mirror through MirrorClass,
 * start Walk at depth 0 and supply a lambda that interprets one flag; Walk does the recursion and
 * reports names without a counterpart. The texture pass hands names to the installed callback,
 * while the configuration pass indexes or locks the matched classes themselves. When the mirror
 * class is absent, a pass returns without a message.
 */
#include "app/config_preload.hpp"

#include <string>

#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"

namespace {

TexturePreloader gTexturePreloader = nullptr;

// The name with `extension` added when its last component has no ".".
std::string WithDefaultExtension(const std::string& name, const char* extension) {
  // The slash matters because a dot in a folder is no extension: "data.v2\sky" with ".taa" becomes
  // "data.v2\sky.taa", while "data\sky.tga" comes back unchanged.
  const size_t slash = name.find_last_of("\\/");
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + extension;
}

// Walks `mirror` against `target`; `flag` handles one text of the mirror with the target's
// entry of its name.
template <typename Flag>
void Walk(const ParamClass& mirror, const ParamClass& target, const char* missingFormat, int depth, Flag flag) {
  if (depth > kMaxPreloadDepth) return;
  for (int i = 0; i < mirror.GetEntryCount(); i++) {
    ParamEntryPtr e = mirror.GetEntry(i);
    if (!e) continue;
    const char* name = e->GetName().CStr();
    // Inherited entries do not count: a name the target has only through its base class is
    // reported as missing.
    ParamEntryPtr m = target.FindEntryNoInheritance(name);
    if (!m) {
      ReportMessage(missingFormat, name, target.GetContext().CStr());
      continue;
    }
    if (e->IsClass()) {
      // A mirror class that meets a plain value is passed over silently. The opposite mix, a text
      // that meets a class, does reach `flag`.
      if (m->IsClass())
        Walk(*e->GetClassInterface(), *m->GetClassInterface(), missingFormat, depth + 1, flag);
      continue;
    }
    flag(std::string(e->GetValue().CStr()), *m, target);
  }
}

const ParamClass* MirrorClass(const char* name) {
  ParamEntryPtr mirror = MainConfig().FindEntryNoInheritance(name);
  return mirror && mirror->IsClass() ? mirror->GetClassInterface() : nullptr;
}

}  // namespace

TexturePreloader SetTexturePreloader(TexturePreloader preloader) {
  const TexturePreloader previous = gTexturePreloader;
  gTexturePreloader = preloader;
  return previous;
}

void PreloadTextures() {
  const ParamClass* mirror = MirrorClass("PreloadTextures");
  if (!mirror) return;
  Walk(*mirror, MainConfig(), "Preloaded texture %s not found in %s", 0,
       [](const std::string& flag, const ParamEntry& m, const ParamClass& where) {
         GlobalAlive();
         const std::string name = m.GetValue().CStr();
         std::string texture;
         bool model = false;
         if (flag == "\\*") {
           texture = name;
         } else if (flag == "*") {
           texture = WithDefaultExtension(name, ".taa");
         } else if (flag == "\\@*") {
           texture = name;
           model = true;
         } else if (flag == "@*") {
           texture = WithDefaultExtension(name, ".t3d");
           model = true;
         } else {
           ReportMessage("Unknown preload flag %s in %s", flag.c_str(), where.GetContext().CStr());
           return;
         }
         if (gTexturePreloader && !texture.empty()) gTexturePreloader(texture.c_str(), model);
       });
}

void PreloadConfig() {
  const ParamClass* mirror = MirrorClass("PreloadConfig");
  if (!mirror) return;
  Walk(*mirror, MainConfig(), "Preloaded entry %s not found in %s", 0,
       [](const std::string& flag, ParamEntry& m, const ParamClass& where) {
         ParamClass* cls = m.GetClassInterface();
         // Indexing and locking need a class, so a plain value leaves here before its flag is
         // looked at, and an unknown flag on it goes unreported.
         if (!cls) return;
         if (flag == "fastFind") {
           cls->OptimizeFind();
           return;
         }
         // Held for the rest of the process: a preloaded class stays loaded.
         if (flag == ".") {
           cls->Lock();
           return;
         }
         if (flag != "*") ReportMessage("Unknown preload flag %s in %s", flag.c_str(), where.GetContext().CStr());
         cls->LockAll();
       });
}
