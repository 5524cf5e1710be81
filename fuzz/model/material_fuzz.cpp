// The two material readers: the first byte picks the form. Even: the rest is the text of a
// material file, read into a material. Odd: the rest is one binary material record; one that
// is accepted must be written and read back with the same fields.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "render_base/texture_bank.hpp"

namespace {

class SilentFrameFunctions : public AppFrameFunctions {};

// Bit for bit, so that NaN colours compare too.
bool SameBits(const Color& a, const Color& b) { return std::memcmp(&a, &b, sizeof(Color)) == 0; }

bool SameContent(TexMaterial& a, TexMaterial& b) {
  if (!SameBits(a.GetEmissive(), b.GetEmissive()) || !SameBits(a.GetDiffuse(), b.GetDiffuse())) return false;
  if (!SameBits(a.GetSpecular(), b.GetSpecular()) || !SameBits(a.GetForcedDiffuse(), b.GetForcedDiffuse())) {
    return false;
  }
  if (a.GetPixelShaderID() != b.GetPixelShaderID() || a.GetVertexShaderID() != b.GetVertexShaderID()) return false;
  if (a.GetRenderFlags() != b.GetRenderFlags() || a.LastStage() != b.LastStage()) return false;
  if (a.NTexGens() != b.NTexGens() || a.GetSurfaceInfo() != b.GetSurfaceInfo()) return false;
  // A record holds the stages up to the last one; those past it are unused and not written.
  for (int i = 0; i <= a.LastStage() && i < TexMaterial::kNStages; i++) {
    const TexStageInfo& x = a.GetStage(i);
    const TexStageInfo& y = b.GetStage(i);
    if (x.tex != y.tex || x.filter != y.filter || x.texGen != y.texGen) return false;
  }
  for (int i = 0; i < a.NTexGens(); i++) {
    if (a.GetTexGen(i).uvSource != b.GetTexGen(i).uvSource) return false;
  }
  return a.GetStageTI().tex == b.GetStageTI().tex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SilentFrameFunctions silent;
  GFrameFunctions = &silent;
  if (size < 1) return 0;
  const char* rest = reinterpret_cast<const char*>(data + 1);
  const uint32_t length = static_cast<uint32_t>(size - 1);
  if ((data[0] & 1) == 0) {
    TexMaterial material("fuzz.kvmat");
    material.ReloadFromText(rest, static_cast<int>(length));
    material.GetPixelShaderID();
  } else {
    QIStrStream in(rest, length);
    SerializeBinStream f(&in);
    TexMaterial material;
    if (material.SerializeBin(f)) {
      QOStrStream out;
      SerializeBinStream w(&out);
      material.SerializeBin(w);
      QIStrStream back(out);
      SerializeBinStream r(&back);
      TexMaterial again;
      if (!again.SerializeBin(r) || !SameContent(material, again)) std::abort();
    }
  }
  // Nothing of one input outlives it.
  GTexMaterialBank().ReleaseCache();
  ClearTextureBank();
  return 0;
}
