// Feeds arbitrary bytes as a font file to the font reader, then lays out and measures the same
// bytes as UTF-8 text in the font it gave (drawn on the no-device engine).

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/io/qi_stream.hpp"
#include "d3d9/engine_dummy.hpp"
#include "render_base/font.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Ref<FontWithSize> size16(new FontWithSize());
  QIStrStream in(data, static_cast<uint32_t>(size));
  // Without pages: a file may name up to 65536 of them, each a bank texture.
  size16->Read(in, "fuzz", false);
  for (int code = -1; code < 70000; code += 97) size16->GetGlyph(code);
  if (size16->Height() < 1) return 0;

  static EngineDummy engine;
  Ref<Font> family(new Font());
  family->AddSize(size16);
  family->SetSpacing(0.1f);
  const std::string text(reinterpret_cast<const char*>(data), size);
  TextDrawParams params;
  params.font = family;
  for (float s : {0.02f, 0.5f}) {
    params.size = s;
    engine.DrawTextPixels(Point2(3.3f, 4.4f), params, text.c_str());
    engine.TextWidthParams(params, text.c_str());
    params.fixedWidth = !params.fixedWidth;
  }
  engine.TextWidth3D(Vector3(1.0f, 0.0f, 0.0f), family, "fuzz me");
  engine.DrawText3D(0, Vector3(), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 0, family,
                    PackedColor(0xFFFFFFFFu), text.c_str(), 0.1f, 0.2f, 3.0f, 0.5f);
  return 0;
}
