// The reader of named selections from model files: the first byte picks the file version
// (below 13 the record holds the skipped array) and the LZO flag of compressed arrays, the rest
// is one record, read then followed by as many more as the data holds. A record that loads
// must be saved and read back unchanged; one that fails must leave the selection empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "model/named_selection.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

bool Same(const IndexSelection& a, const IndexSelection& b) {
  if (a.Size() != b.Size() || a.Weights().Size() != b.Weights().Size()) return false;
  for (int i = 0; i < a.Size(); i++) {
    if (a[i] != b[i]) return false;
  }
  for (int i = 0; i < a.Weights().Size(); i++) {
    if (a.Weights()[i] != b.Weights()[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const int version = (data[0] & 1) ? 12 : 60;
  const bool lzo = (data[0] & 2) != 0;
  QIStrStream in(data + 1, static_cast<uint32_t>(size - 1));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  f.UseLzo(lzo);
  for (int record = 0; record < 8 && f.BytesLeft() > 0; record++) {
    NamedSelection sel;
    sel.SerializeBin(f);
    if (f.GetError() != LSOK) {
      if (sel.Points().Size() != 0 || sel.Faces().Size() != 0 || sel.Sections().Size() != 0) std::abort();
      break;
    }
    QOStrStream out;
    SerializeBinStream w(&out);
    w.SetVersion(60);
    w.UseLzo(lzo);
    sel.SerializeBin(w);
    QIStrStream back(out);
    SerializeBinStream r(&back);
    r.SetVersion(60);
    r.UseLzo(lzo);
    NamedSelection again;
    again.SerializeBin(r);
    if (r.GetError() != LSOK || !(again.GetName() == sel.GetName()) || !Same(again.Points(), sel.Points()) ||
        !Same(again.Faces(), sel.Faces()) || again.Sections().Size() != sel.Sections().Size() ||
        again.NeedsSections() != sel.NeedsSections()) {
      std::abort();
    }
  }
  return 0;
}
