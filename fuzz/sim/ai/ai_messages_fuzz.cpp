// Fills the records of the centre messages (79, 80) and the command messages (92, 93) from
// arbitrary bytes, field by field, as a decoder would hand them over, and applies them through
// the receiving paths with arbitrary senders: a centre is made and updated, commands are
// mirrored on a remote subgroup, updated and deleted by id. Every kept command has a network id
// and its stack saves and loads again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "sim/ai/ai_network.hpp"
#include "sim/ai/subgroup/ai_subgroup.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  // Past the end this yields 0 without moving on, so a record begun on the last input byte is
  // still filled completely, with zeros.
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // The first byte read is the highest: 00 00 01 02 gives 258. Going through an unsigned value
  // keeps the shifts defined when the top bit is set.
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | Byte();
    return static_cast<int32_t>(v);
  }
  // Sign-extends one byte to -128..127, so 0xff gives -1. The narrow range lets separately read
  // ids coincide often.
  int32_t Small() { return static_cast<int8_t>(Byte()); }
  // Copies the bits instead of converting the number, so NaN, infinities and denormals can reach
  // the receiving paths too.
  float Float() {
    const int32_t bits = Int();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
  }
  // Gives 0 to 23 characters, which may include zero bytes; a caller that passes c_str() on keeps
  // just the part before the first one.
  std::string Text() {
    const int n = Byte() % 24;
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>(Byte());
    return s;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Braces fix the order of evaluation, so the first byte is the creator and the second the id.
NetworkId Id(Bytes& in) { return NetworkId{in.Small(), in.Small()}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  Bytes in(data, size);
  Ref<AISubgroup> subgroup(new AISubgroup());
  subgroup->SetLocal(false);
  AINetworkObjects objects;
  // Input bytes 01 01 name the one subgroup; other ids find nothing.
  objects.subgroup = [&subgroup](const NetworkId& id) { return id == NetworkId{1, 1} ? subgroup.GetRef() : nullptr; };
  Ref<AICenter> center;
  for (int step = 0; step < 64 && !in.Empty(); step++) {
    const int sender = in.Small();
    switch (in.Byte() % 5) {
      case 0: {
        NetworkMessageCreateAICenter m;
        m.objectCreator = in.Small();
        m.objectId = in.Small();
        m.side = in.Small();
        // A null result leaves the earlier centre in place, so later updates still have a target.
        Ref<AICenter> made = CreateAICenterFromMessage(m, sender, nullptr);
        if (made) center = made;
        break;
      }
      case 1: {
        NetworkMessageUpdateAICenter m;
        m.friends0 = in.Float();
        m.friends1 = in.Float();
        m.friends2 = in.Float();
        m.friends3 = in.Float();
        if (center) ApplyAICenterUpdate(*center, m, sender);
        break;
      }
      case 2: {
        NetworkMessageCreateCommand m;
        m.objectCreator = in.Small();
        m.objectId = in.Small();
        m.subgroup = Id(in);
        m.enqueued = in.Byte() & 1;
        m.message = in.Small();
        m.target = Id(in);
        m.join = Id(in);
        m.destination = Vector3(in.Float(), in.Float(), in.Float());
        m.time = in.Int();
        m.intParam = in.Int();
        m.strParam = RStringCT(in.Text().c_str());
        m.discretion = in.Small();
        m.context = in.Small();
        m.precision = in.Float();
        m.id = in.Int();
        // The result is dropped because refusing a record is a valid outcome; whatever was kept is
        // judged after the switch.
        CreateCommandFromMessage(m, sender, objects);
        break;
      }
      case 3: {
        NetworkMessageUpdateCommand m;
        m.destination = Vector3(in.Float(), in.Float(), in.Float());
        // The size test also guards the modulo from zero. With three commands, a byte of 7 picks
        // index 1.
        if (subgroup->Size() > 0) ApplyCommandUpdate(*subgroup->GetTask(in.Byte() % subgroup->Size()), m, sender);
        break;
      }
      default:
        subgroup->DeleteCommandById(Id(in));
        break;
    }
    // Checking after each step makes the run stop at the very message that broke the rule.
    for (int i = 0; i < subgroup->Size(); i++) {
      if (subgroup->GetTask(i)->GetNetworkId().IsNull() || subgroup->GetTask(i)->IsLocal()) std::abort();
    }
  }
  // The mirrored stack saves and loads again with the same commands.
  ParamArchiveSave save(1);
  // A save that reports an error ends the run quietly; from here on, a failure aborts.
  if (subgroup->Serialize(save) != LSOK) return 0;
  QOStrStream out;
  if (!save.SaveToStream(out)) std::abort();
  const std::string text(out.str(), out.pcount());
  QIStrStream back(text.data(), static_cast<uint32_t>(text.size()));
  ParamArchiveLoad load;
  if (!load.LoadStream(back)) std::abort();
  load.SetPass(ParamArchive::PassFirst);
  Ref<AISubgroup> loaded(new AISubgroup());
  // Commands are compared by count, after the first loading pass alone.
  if (loaded->Serialize(load) != LSOK || loaded->Size() != subgroup->Size()) std::abort();
  return 0;
}
