// Feeds arbitrary bytes to the XML reader with every combination of its two flags (picked by
// the first byte) and checks what handlers rely on: character data is never empty and holds no
// NUL byte (and, trimmed, no white space at its end), names are runs of letters and digits,
// and the document ends exactly once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/xml/sax_parser.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"

namespace {
class SilentFrameFunctions : public AppFrameFunctions {};

void CheckName(const RStringCT& name) {
  for (const char* p = name.CStr(); *p; p++) {
    const char c = *p;
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) std::abort();
  }
}

class CheckingHandler : public SAXParser {
public:
  void OnStartDocument() override { started++; }
  void OnEndDocument() override { ended++; }
  void OnStartElement(const RStringCT& name, const XMLAttributes& attributes) override {
    CheckName(name);
    for (const XMLAttribute& attribute : attributes) {
      if (attribute.name.IsEmpty()) std::abort();
      if (FindXMLAttribute(attributes, attribute.name.CStr()) == nullptr) std::abort();
    }
    if (++elements > stopAfter) abort = true;
  }
  void OnEndElement(const RStringCT& name) override { CheckName(name); }
  void OnCharacters(const RStringCT& text) override {
    if (text.IsEmpty() || std::strlen(text.CStr()) != static_cast<size_t>(text.GetLength())) std::abort();
    // Trimming ends with the text (a reference such as "&#32;" may still begin it).
    if (trimText && static_cast<unsigned char>(text.CStr()[text.GetLength() - 1]) <= 32) std::abort();
  }

  int started = 0;
  int ended = 0;
  int elements = 0;
  int stopAfter = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  CheckingHandler handler;
  handler.trimText = (data[0] & 1) != 0;
  handler.decodeAttributeEntities = (data[0] & 2) != 0;
  // Bits 2 to 7: stop after that many elements (0: read to the end).
  handler.stopAfter = (data[0] >> 2) == 0 ? 1 << 30 : data[0] >> 2;
  QIStrStream in(data + 1, static_cast<uint32_t>(size - 1));
  if (!handler.Parse(in)) std::abort();  // a memory stream never fails
  if (handler.started != 1 || handler.ended > 1) std::abort();
  if (handler.ended == 0 && !handler.abort) std::abort();
  return 0;
}
