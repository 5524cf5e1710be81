// A radio channel's save from arbitrary archive text: "audible", the "actualMsg" class and the
// "messageQueue" array, whose messages a small factory makes by their "type" (one known name,
// "NOTE"; others are left out). The loaded channel is stepped, saved and loaded again: the
// queue, the actual message and the flag must come back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/archive/param_archive.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/radio/radio_channel.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

class Note : public RadioMessage {
public:
  int GetRadioMessageType() const override { return 1; }
  float TimeToLive() const override { return 0.5f; }

protected:
  LSError SerializeContent(ParamArchive& ar) override { return ar.Serialize("value", value_, 1); }

private:
  int value_ = 0;
};

class NoteFactory : public RadioMessageFactory {
public:
  const char* TypeName(int type) const override { return type == 1 ? "NOTE" : nullptr; }
  int TypeOfName(const char* name) const override { return std::string(name) == "NOTE" ? 1 : -1; }
  Ref<RadioMessage> Create(int type) const override { return type == 1 ? Ref<RadioMessage>(new Note()) : Ref<RadioMessage>(); }
};

bool Load(RadioChannel& channel, const char* data, size_t size) {
  QIStrStream in(data, static_cast<uint32_t>(size));
  ParamArchiveLoad load;
  if (!load.LoadStream(in)) return false;
  load.SetPass(ParamArchive::PassFirst);
  if (channel.Serialize(load) != LSOK) return false;
  load.SetPass(ParamArchive::PassSecond);
  return channel.Serialize(load) == LSOK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  static NoteFactory factory;
  GFrameFunctions = &silent;
  RadioMessageFactory* previous = SetRadioMessageFactory(&factory);
  {
    RadioChannel channel(3, ParamEntryPtr());
    if (Load(channel, reinterpret_cast<const char*>(data), size)) {
      (void)channel.IsEmpty();
      (void)channel.IsIdle();
      ParamArchiveSave save(1);
      if (channel.Serialize(save) != LSOK) std::abort();
      QOStrStream out;
      if (!save.SaveToStream(out)) std::abort();
      const std::string text(out.str(), out.pcount());
      RadioChannel back(3, ParamEntryPtr());
      if (!Load(back, text.data(), text.size())) std::abort();
      if (back.QueuedMessageCount() != channel.QueuedMessageCount()) std::abort();
      if ((back.GetActualMessage() == nullptr) != (channel.GetActualMessage() == nullptr)) std::abort();
      if (back.IsAudible() != channel.IsAudible()) std::abort();
      // The loaded messages go out in turn.
      for (int i = 0; i < 8 && !channel.IsEmpty(); i++) channel.Simulate(1.0f, false);
    }
  }
  SetRadioMessageFactory(previous);
  return 0;
}
