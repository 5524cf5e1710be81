/*
 * Fills two process-wide lists, textures and materials, and hands out their entries by index. For
 * a fixed texture slot, a path into the main configuration yields a string, the string a texture
 * name, and the loaded texture goes into the slot. Textures asked for later by name are appended
 * behind the fixed slots, with their names kept at the same index in a parallel key list.
 * PreloadTextures takes a full-sized list as the sign that it has run, so it has to come before
 * the first FindOrLoadPreloadedTexture, which also sizes the list. ReleasePreloaded empties the
 * lists and makes a new fill possible.
 */
#include "render/textures/preloaded_textures.hpp"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/strings/path_utils.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "render_base/texture_bank.hpp"

namespace {

// A string value of the main configuration under a class path; empty when any part is missing.
std::string ConfigString(std::initializer_list<const char*> path) {
  // Null only before the first part, which is looked up in the main configuration; later parts are
  // looked up inside the class found just before.
  ParamEntryPtr entry;
  for (const char* part : path) {
    entry = entry ? entry->FindEntry(part) : MainConfig().FindEntry(part);
    if (!entry) return std::string();
  }
  // A class has no text of its own and counts as missing. The path needs at least one part, or
  // entry would still be null here.
  if (entry->IsClass()) return std::string();
  return entry->GetValue().CStr();
}

std::string Lowered(std::string text) {
  // Without the cast to unsigned char, a character above 127 could reach tolower as a negative
  // number, which is undefined.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value used as a format with one integer argument. Only a format with exactly one integer
// conversion (flags, width and precision allowed) and "%%" is used: configuration text never
// reaches printf with conversions it does not match. Anything else gives an empty name.
bool IsOneIntegerFormat(const std::string& format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); i++) {
    if (format[i] != '%') continue;
    // Steps onto the character after the percent sign; a second percent sign is literal text and
    // uses up both, so "%%d" holds no conversion.
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0", format[i])) i++;
    while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) i++;
    if (i < format.size() && format[i] == '.') {
      i++;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) i++;
    }
    // A length modifier ("%ld") or a star ("%*d") ends up here and is refused, since the argument
    // is a single plain int. So is a percent sign at the end of the text.
    if (i >= format.size() || !std::strchr("diuxXo", format[i])) return false;
    conversions++;
  }
  // "flare%02d" passes. A text without a conversion is refused as well, as it would give one and
  // the same name for every number.
  return conversions == 1;
}

std::string FormatWithNumber(const std::string& format, int number) {
  char text[1024];
  const int n = std::snprintf(text, sizeof(text), format.c_str(), number);
  // snprintf returns the length it needed without the terminator, so 1024 or more means the text
  // was cut. A cut name could point to a different file, hence the empty result; 1023 characters
  // still fit.
  if (n < 0 || n >= static_cast<int>(sizeof(text))) return std::string();
  return text;
}

void LoadByName(int index, const std::string& value) {
  if (value.empty()) return;
  // Set needs the slot to exist, so the list must be resized before the first load. The temporary
  // strings live until the end of this statement, which keeps the character pointer valid during
  // the call.
  PreloadedTextures().Set(index) = LoadTextureByName(NormalizeTextureName(RStringCT(value.c_str())).CStr());
}

void LoadUI(int index, const std::string& value) {
  if (value.empty()) return;
  PreloadedTextures().Set(index) = LoadTextureUI(NormalizeTextureName(RStringCT(value.c_str())).CStr());
}

// Hands the name over without NormalizeTextureName; PreloadTextures passes it names it has already
// lowered.
void LoadRaw(int index, const std::string& name) {
  if (name.empty()) return;
  PreloadedTextures().Set(index) = LoadTextureByName(name.c_str());
}

// A row with a two-part path leaves path[2] null, which the loop over the rows tests to choose the
// shorter lookup.
struct ConfigRow {
  int index;
  const char* path[3];
};

}  // namespace

RefArray<Texture>& PreloadedTextures() {
  // Never destroyed: ReleasePreloaded empties it at shut-down.
  static RefArray<Texture>* list = new RefArray<Texture>();
  return *list;
}

RefArray<TexMaterial>& PreloadedMaterials() {
  // Never deleted either, so no static destructor frees materials at process exit;
  // ReleasePreloaded does that at a chosen moment.
  static RefArray<TexMaterial>* list = new RefArray<TexMaterial>();
  return *list;
}

void PreloadTextures(bool full) {
  RefArray<Texture>& list = PreloadedTextures();
  if (list.Size() >= kPreloadedTextureCount) return;
  // Clearing before resizing drops what a shorter list held, so the slots start out null and a
  // skipped load leaves null behind.
  list.Clear();
  list.Resize(kPreloadedTextureCount);

  LoadByName(PreloadedTextureDefault, ConfigString({"CfgCoreData", "textureDefault"}));
  // Done before the other loads, so the default is in place while they run. It receives null when
  // textureDefault is missing.
  SetDefaultTexture(list[PreloadedTextureDefault]);
  LoadByName(PreloadedTextureHalf, ConfigString({"CfgCoreData", "textureHalf"}));
  LoadByName(PreloadedTextureBlack, ConfigString({"CfgCoreData", "textureBlack"}));
  LoadByName(PreloadedTextureZero, ConfigString({"CfgCoreData", "textureZero"}));
  LoadByName(PreloadedTextureLine, ConfigString({"CfgCoreData", "textureLine"}));
  if (Texture* line = list[PreloadedTextureLine]) {
    line->ForceLevelRange(1, 1);
    CurrentTextBank()->MakePermanent(line);
  }
  LoadByName(PreloadedTextureLine3D, ConfigString({"CfgCoreData", "textureLine3D"}));
  // The list has its full size by now, so a later call with full set returns at the size test. The
  // first call after start-up or ReleasePreloaded decides whether the slots from 7 on are filled.
  if (!full) return;

  LoadByName(PreloadedTextureTrack, ConfigString({"CfgCoreData", "textureTrack"}));
  LoadByName(PreloadedTextureTrackFour, ConfigString({"CfgCoreData", "textureTrackFour"}));
  // The first number is the slot in the texture list. It must stay below kPreloadedTextureCount
  // and agree with PreloadedTextureIndex where that names the slot, as for 21 and 38 to 41.
  static const ConfigRow kUIRows[] = {
      {26, {"CfgInGameUI", "imageCornerElement"}},
      {27, {"CfgWrapperUI", "Background", "texture"}},
      {28, {"CfgWrapperUI", "TitleBar", "texture"}},
      {29, {"CfgWrapperUI", "GroupBox2", "texture"}},
      {23, {"CfgInGameUI", "Cursor", "lock_target"}},
      {22, {"CfgInGameUI", "Cursor", "select_target"}},
      {24, {"CfgInGameUI", "Cursor", "gunner_lock"}},
      {20, {"CfgInGameUI", "Cursor", "aim"}},
      {21, {"CfgInGameUI", "Cursor", "weapon"}},
      {7, {"CfgInGameUI", "Cursor", "tactical"}},
      {9, {"CfgInGameUI", "Cursor", "move"}},
      {8, {"CfgInGameUI", "Cursor", "attack"}},
      {11, {"CfgInGameUI", "Cursor", "getin"}},
      {13, {"CfgInGameUI", "Cursor", "iconBoardOut"}},
      {10, {"CfgInGameUI", "Cursor", "selectOver"}},
      {12, {"CfgInGameUI", "Cursor", "watch"}},
      {19, {"CfgInGameUI", "Cursor", "iconComplex"}},
      {14, {"CfgInGameUI", "Cursor", "unitUnconscious"}},
      {15, {"CfgInGameUI", "Cursor", "iconRepairVehicle"}},
      {16, {"CfgInGameUI", "Cursor", "iconTakeBackpack"}},
      {17, {"CfgInGameUI", "Cursor", "iconAssemble"}},
      {18, {"CfgInGameUI", "Cursor", "iconDisassemble"}},
      {25, {"CfgInGameUI", "Cursor", "outArrow"}},
      {38, {"CfgInGameUI", "Compass", "texture0"}},
      {39, {"CfgInGameUI", "Compass", "texture90"}},
      {40, {"CfgInGameUI", "Compass", "texture180"}},
      {41, {"CfgInGameUI", "Compass", "texture270"}},
      {32, {"CfgWorlds", "eastSign"}},
      {33, {"CfgWorlds", "westSign"}},
      {34, {"CfgWorlds", "guerrilaSign"}},
      {35, {"CfgWorlds", "eastFlag"}},
      {36, {"CfgWorlds", "westFlag"}},
      {37, {"CfgWorlds", "guerrilaFlag"}},
  };
  for (const ConfigRow& row : kUIRows) {
    const std::string value = row.path[2] ? ConfigString({row.path[0], row.path[1], row.path[2]})
                                          : ConfigString({row.path[0], row.path[1]});
    LoadUI(row.index, value);
    // Slot 41 is the last compass face in the table, so 38 to 40 are loaded by the time it is met.
    // Moving its row above theirs would leave the later faces without the UI usage type.
    if (row.index == 41) {
      for (int compass = 38; compass <= 41; compass++) {
        if (Texture* t = list[compass]) t->SetUsageType(TextureUsageUI);
      }
    }
  }

  // Lowered before the check, so the check judges the very text that is formatted: "%X" has become
  // "%x" by then.
  const std::string flareMask = Lowered(ConfigString({"CfgCoreData", "maskTextureFlare"}));
  const bool maskUsable = IsOneIntegerFormat(flareMask);
  if (!flareMask.empty() && !maskUsable) {
    LogMessage("CfgCoreData.maskTextureFlare: \"%s\" is not a name with one number in it", flareMask.c_str());
  }
  for (int i = 0; i < 16; i++) {
    // Mask 15 lands in slot 58, the last fixed one. With an unusable format the names are empty
    // and LoadRaw leaves the sixteen slots null.
    LoadRaw(PreloadedTextureFlareMask0 + i, maskUsable ? FormatWithNumber(flareMask, i) : std::string());
  }
  LoadRaw(PreloadedTextureEyeFlare, Lowered(ConfigString({"CfgCoreData", "eyeFlare"})));
}

void PreloadMaterials() {
  RefArray<TexMaterial>& list = PreloadedMaterials();
  // There is no test for an earlier run here, unlike in PreloadTextures: a second call puts six
  // new materials into the slots.
  list.Resize(kPreloadedMaterialCount);
  const Color black(0, 0, 0, 1);
  const Color white(1, 1, 1, 1);
  const Color noSpecular(0, 0, 0, 1);
  // The slots must hold objects before the code below dereferences them.
  for (int i = 0; i < kPreloadedMaterialCount; i++) list.Set(i) = new TexMaterial();

  TexMaterial& shadow = *list[0];
  shadow.SetPixelShaderID(PSWhite);
  shadow.SetVertexShaderID(VSShadowVolume);
  shadow.SetFogMode(FMNone);

  for (int i : {1, 2}) {
    TexMaterial& sprite = *list[i];
    sprite.SetPixelShaderID(PSSprite);
    sprite.SetVertexShaderID(VSSprite);
    sprite.SetFogMode(FMAlpha);
    // Sprites 1 and 2 differ in two things only: 2 has a half-bright emissive colour and is
    // blended additively.
    const Color emissive = i == 2 ? Color(0.5f, 0.5f, 0.5f, 0) : black;
    sprite.SetColors(emissive, white, Color(0.15f, 0.15f, 0.15f, 1), Color(0.45f, 0.45f, 0.45f, 1), noSpecular, 0);
    if (i == 2) sprite.SetRenderFlag(RFAddBlend, true);
  }

  TexMaterial& nonTL = *list[3];
  nonTL.SetPixelShaderID(PSNonTL);
  nonTL.SetVertexShaderID(VSBasic);
  nonTL.SetMainLight(MLNone);
  nonTL.SetFogMode(FMNone);

  TexMaterial& flare = *list[4];
  flare.SetPixelShaderID(PSNonTLFlare);
  flare.SetVertexShaderID(VSBasic);
  flare.SetFogMode(FMNone);
  flare.SetRenderFlag(RFAddBlend, true);

  TexMaterial& white5 = *list[5];
  white5.SetPixelShaderID(PSWhite);
  white5.SetVertexShaderID(VSBasic);
  white5.SetMainLight(MLNone);
  white5.SetFogMode(FMNone);
}

Texture* GetPreloadedTexture(int index) {
  const RefArray<Texture>& list = PreloadedTextures();
  // Appended textures are reachable too, as the bound is the current size and not the fixed count.
  return index >= 0 && index < list.Size() ? list[index].GetRef() : nullptr;
}

TexMaterial* GetPreloadedMaterial(int index) {
  const RefArray<TexMaterial>& list = PreloadedMaterials();
  return index >= 0 && index < list.Size() ? list[index].GetRef() : nullptr;
}

Texture* FirstPreloadedTexture() {
  const RefArray<Texture>& list = PreloadedTextures();
  for (int i = 0; i < list.Size(); i++) {
    // The lowest filled slot wins: textureHalf in slot 1 if it loaded, otherwise textureBlack in
    // slot 2, and so on.
    if (list[i]) return list[i];
  }
  return nullptr;
}

namespace {

// The text each entry appended by FindOrLoadPreloadedTexture was asked for, by list index.
AutoArray<RStringCT>& PreloadedTextureKeys() {
  static AutoArray<RStringCT> keys;
  return keys;
}

}  // namespace

void InitPreloadedTexturesAndMaterials(bool full) {
  PreloadMaterials();
  PreloadTextures(full);
}

Texture* FindOrLoadPreloadedTexture(const RStringCT& name) {
  if (name.IsEmpty()) return nullptr;
  RefArray<Texture>& list = PreloadedTextures();
  AutoArray<RStringCT>& keys = PreloadedTextureKeys();
  for (int i = 0; i < keys.Size() && i < list.Size(); i++) {
    // Compares buffer addresses, not characters, so equal text held in another buffer gets an
    // entry of its own. Keys of the fixed slots are never set, so a name loaded there by
    // PreloadTextures is not found through this loop.
    if (keys[i].GetData() == name.GetData()) return list[i].GetRef();
  }
  Ref<Texture> texture = LoadTextureByName(name.CStr());
  // Keeps appended entries at 59 and above, clear of the fixed slots, even if nothing was
  // preloaded.
  if (list.Size() < kPreloadedTextureCount) list.Resize(kPreloadedTextureCount);
  const int index = list.Add(texture);
  if (keys.Size() < index + 1) keys.Resize(index + 1);
  // The key is stored even when the load gave null, so a repeated request for that text returns
  // the null entry without another attempt.
  keys[index] = name;
  return texture.GetRef();
}

void ReleasePreloaded() {
  PreloadedMaterials().Clear();
  PreloadedTextures().Clear();
  // Must go together with the textures: an old key left behind would match whatever texture is
  // later put at its index.
  PreloadedTextureKeys().Clear();
  GTexMaterialBank().ReleaseCache();
}
