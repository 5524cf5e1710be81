// Feeds arbitrary bytes as a saved action context: the class "context" read by the loader that
// makes a context of its saved "type". A loaded context is saved and loaded again and must come
// back with the same function (and, for a plain one, the same parameters); its events, pointing
// to no activity, do nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/soldier/control/soldier_activities.hpp"
#include "sim/soldier/moves/moves_type.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

Ref<ActionContextBase> LoadFrom(ParamArchiveLoad& load) {
  load.SetPass(ParamArchive::PassFirst);
  ParamArchive item;
  if (!load.OpenSubclass("context", item)) return Ref<ActionContextBase>();
  Ref<ActionContextBase> context = LoadActionContext(item);
  load.CloseSubclass(item);
  return context;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (!load.LoadStream(in, false)) return 0;
  Ref<ActionContextBase> context = LoadFrom(load);
  if (!context) return 0;
  context->NotifyAnim();
  context->Perform();
  context->NotifyCancel();
  if (auto* animation = dynamic_cast<ActionContextAnimation*>(context.GetRef()); animation && animation->GetActivity()) {
    std::abort();
  }

  ParamArchiveSave save(1);
  ParamArchive item;
  if (!save.OpenSubclass("context", item)) std::abort();
  if (context->Serialize(item) != LSOK) std::abort();
  save.CloseSubclass(item);
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  QIStrStream again(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad reload;
  if (!reload.LoadStream(again)) std::abort();
  Ref<ActionContextBase> copy = LoadFrom(reload);
  if (!copy || copy->function != context->function) std::abort();
  const auto* plain = dynamic_cast<const ActionContextDefault*>(context.GetRef());
  const auto* plainCopy = dynamic_cast<const ActionContextDefault*>(copy.GetRef());
  if ((plain == nullptr) != (plainCopy == nullptr)) std::abort();
  if (plain && (plain->param != plainCopy->param || plain->param2 != plainCopy->param2 ||
                std::strcmp(plain->param3.CStr(), plainCopy->param3.CStr()) != 0)) {
    std::abort();
  }
  return 0;
}
