/*
 * Reads surface classes into SurfaceInfo records and picks a texture's surface by name.
 * SurfaceInfoTable::Load fills the table, using SurfaceInfoReader for the numbers and for the
 * pattern each class is chosen by; FindSurfaceForTexture then searches it with GlobMatch and
 * FilesMatch. GetSurfaceInfo looks up by the record's own name instead and adds what
 * CreateSurfaceInfo reads when nothing fits. A static initialiser at the end hands the one shared
 * table to the texture banks as their surface source.
 */
#include "render/surface_match.hpp"

#include <cctype>
#include <cstring>
#include <string>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_entry.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "render/textures/texture_sampler.hpp"
#include "render_base/surface_info.hpp"
#include "render_base/texture_bank.hpp"

namespace {

constexpr size_t kSuffixLength = 6;
constexpr size_t kMaxShortenedPattern = 262;
constexpr int kMaxDefaultClutterTypes = 4;
constexpr size_t kMaxHitSoundText = 63;

bool PlainMatch(const char* files, const char* name) {
  for (;; files++, name++) {
    // A star accepts at once, so pattern text after it is ignored: "gr*x" matches "grass".
    if (*files == '*') return true;
    if (*files == 0) return *name == 0;
    // Tested before '?', so that '?' needs a real character and the loop cannot run past the end
    // of the name.
    if (*name == 0) return false;
    if (*files != '?' && *files != *name) return false;
  }
}

// tolower is undefined for negative values other than EOF, which a signed char above 127 would
// give; hence the cast.
inline char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerText(const char* text, size_t max = std::string::npos) {
  std::string out;
  for (size_t i = 0; text[i] && i < max; i++) out += Lower(text[i]);
  return out;
}

struct HitSoundName {
  const char* text;
  SurfaceHitSound sound;
};
// Compared with text already in lower case, so new entries must be lower case too.
constexpr HitSoundName kHitSounds[] = {
    {"soft_ground", SurfaceHitSound::SoftGround}, {"hard_ground", SurfaceHitSound::HardGround},
    {"body", SurfaceHitSound::Body},              {"metal", SurfaceHitSound::Metal},
    {"metal_plate", SurfaceHitSound::Metal},      {"iron", SurfaceHitSound::Iron},
    {"building", SurfaceHitSound::Building},      {"foliage", SurfaceHitSound::Foliage},
    {"wood", SurfaceHitSound::Wood},              {"glass", SurfaceHitSound::Glass},
    {"glass_armored", SurfaceHitSound::GlassArmored}, {"concrete", SurfaceHitSound::Concrete},
    {"plastic", SurfaceHitSound::Plastic},        {"rubber", SurfaceHitSound::Rubber},
};

struct EnvironmentName {
  const char* text;
  int weight;
};
// The weight is an index into environmentWeights_, not an amount; several names may share a slot,
// as grass, drygrass and forest share 0.
constexpr EnvironmentName kEnvironments[] = {
    {"grass", 0}, {"drygrass", 0}, {"forest", 0}, {"rock", 1}, {"hallway", 1},
    {"sand", 2},  {"mud", 3},      {"gravel", 4}, {"road", 5},
};

// The base name of a texture: after the last backslash, cut at its last '.'.
std::string BaseName(const char* textureName) {
  const char* slash = std::strrchr(textureName, '\\');
  std::string base(slash ? slash + 1 : textureName);
  // Searched after the folder is removed, so a dot in a folder name cuts nothing; "b.c.paa"
  // becomes "b.c".
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  return base;
}

}  // namespace

bool GlobMatch(const char* name, const char* pattern) {
  // One pass with a return point at the last '*': a mismatch lets that star take one more
  // character and resumes after it. Earlier stars never need to take more, so the work stays
  // within (name length + 1) x (pattern length + 1) steps.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern && (*pattern == '?' || Lower(*pattern) == Lower(*name))) {
      pattern++;
      name++;
    } else if (star) {
      // For "a*bc" on "abbc", c fails on the second b; the star takes the first b and matching
      // resumes at the second, which succeeds.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == 0;
}

bool FilesMatch(const char* files, const char* name) {
  if (PlainMatch(files, name)) return true;
  const size_t lf = std::strlen(files);
  const size_t ln = std::strlen(name);
  if (lf != ln + kSuffixLength || lf >= kMaxShortenedPattern) return false;
  for (size_t i = ln; i < lf; i++) {
    if (files[i] != '?') return false;
  }
  return PlainMatch(std::string(files, ln).c_str(), name);
}

// Fills SurfaceInfo records from configuration classes (the records' friend).
class SurfaceInfoReader {
public:
  static void ReadClass(SurfaceInfo& s, const ParamEntryPtr& cls);
  // A surface whose file could not be read: its numbers 0.
  static void ClearNumbers(SurfaceInfo& s) {
    s.rough_ = s.dust_ = s.bulletPenetrability_ = s.terrainClutterFactor_ = 0.0f;
    s.water_ = false;
  }
  static void SetMatch(SurfaceInfo& s, const ParamEntry& cls) {
    // A class with both entries is chosen by "pattern" alone. With neither, both texts stay unset
    // and the texture search passes the record over.
    ParamEntryPtr pattern = cls.FindEntry("pattern");
    if (pattern) {
      s.pattern_ = pattern->GetValue();
      return;
    }
    ParamEntryPtr files = cls.FindEntry("files");
    if (files) s.files_ = files->GetValue();
  }

private:
  static void ReadCharacter(SurfaceInfo& s, const char* character);
};

void SurfaceInfoReader::ReadCharacter(SurfaceInfo& s, const char* character) {
  ParamEntryPtr cls = ParamEntryPtr(&MainConfig()) >> "CfgSurfaceCharacters" >> character;
  if (!cls || cls->IsError()) return;
  const RStringCT context = cls->GetContext();
  ParamEntryPtr probability = cls >> "probability";
  int count = probability && probability->IsArray() ? probability->GetSize() : 0;
  ParamEntryPtr names = cls->FindEntry("names");
  // Names in another form count as missing, so the default names and their limit apply.
  if (names && !names->IsArray()) names = ParamEntryPtr();
  if (!names && count > kMaxDefaultClutterTypes) {
    ReportMessage("Too many clutter types in %s (%d>%d)", context.CStr(), count, kMaxDefaultClutterTypes);
    // The table of default names below has just this many entries, so a larger count would read
    // past its end.
    count = kMaxDefaultClutterTypes;
  }
  // Surplus names are only reported and then ignored. Too few end the reading before the resize,
  // so the record's clutter list is left untouched.
  if (names && names->GetSize() != count) {
    ReportMessage("Clutter names value count different in %s (%d!=%d)", context.CStr(), names->GetSize(), count);
    // Types without a name cannot be resolved: the character gives no clutter at all.
    if (names->GetSize() < count) return;
  }
  s.clutterTypes_.Resize(count);
  float sum = 0.0f;
  for (int i = 0; i < count; i++) {
    sum += (*probability)[i].GetFloat();
    SurfaceClutterType& type = s.clutterTypes_[i];
    // Stores the running sum, not the single share: 0.2, 0.3, 0.5 become 0.2, 0.5, 1.0. The values
    // are not scaled, so a list that adds up to less than 1 ends below 1.
    type.probability = sum;
    type.index = -1;
    if (names) type.name = RStringCT(LowerText((*names)[i].GetValue().CStr()).c_str());
  }
  if (!names) {
    ReportMessage("Default clutter names TypeX used for %s", context.CStr());
    static const char* const kDefaultNames[kMaxDefaultClutterTypes] = {"type1", "type2", "type3", "type4"};
    for (int i = 0; i < count; i++) s.clutterTypes_[i].name = RStringCT(kDefaultNames[i]);
  }
}

void SurfaceInfoReader::ReadClass(SurfaceInfo& s, const ParamEntryPtr& cls) {
  s.className_ = RStringCT(cls->GetName().CStr());
  s.rough_ = (cls >> "rough")->GetFloat();
  s.dust_ = (cls >> "dust")->GetFloat();
  s.soundEnvironment_ = (cls >> "soundEnviron")->GetValue();
  s.impact_ = (cls >> "impact")->GetValue();
  s.water_ = (cls >> "isWater")->GetBool();
  ParamEntryPtr clutterFactor = cls->FindEntry("terrainClutterFactor");
  // The default depends on water_, which must be read first: 1 for water, 0 for land.
  s.terrainClutterFactor_ = clutterFactor ? clutterFactor->GetFloat() : (s.water_ ? 1.0f : 0.0f);

  ParamEntryPtr character = cls->FindEntry("character");
  if (character) ReadCharacter(s, character->GetValue().CStr());

  ParamEntryPtr heightMap = cls->FindEntry("heightMap");
  if (heightMap) s.heightMap_ = DecodeTextureSampler(LowerText(heightMap->GetValue().CStr()).c_str());

  ParamEntryPtr penetrability = cls->FindEntry("bulletPenetrabilityWithThickness");
  if (!penetrability) penetrability = cls->FindEntry("bulletPenetrability");
  // Stored as a reciprocal, so a larger entry gives a smaller number: 500 becomes 2000. A missing
  // entry gives 0.
  s.bulletPenetrability_ = penetrability ? 1000000.0f / penetrability->GetFloat() : 0.0f;

  ParamEntryPtr thickness = cls->FindEntry("thickness");
  // Scaled by a thousandth, so 15 becomes 0.015; -1 marks a missing entry and keeps it apart from
  // a thickness of 0.
  s.thickness_ = thickness ? thickness->GetFloat() * 0.001f : -1.0f;

  s.hitSound_ = SurfaceHitSound::None;
  ParamEntryPtr hit = cls->FindEntry("soundHit");
  if (hit) {
    const std::string text = LowerText(hit->GetValue().CStr(), kMaxHitSoundText);
    bool known = false;
    for (const HitSoundName& h : kHitSounds) {
      if (text == h.text) {
        s.hitSound_ = h.sound;
        known = true;
        break;
      }
    }
    if (!known) ReportMessage("Unknown hit sound type in %s", cls->GetContext().CStr());
  }

  // At most one slot becomes 1. A sound environment outside the list leaves them all 0.
  for (float& w : s.environmentWeights_) w = 0.0f;
  for (const EnvironmentName& e : kEnvironments) {
    if (CompareNoCase(s.soundEnvironment_.CStr(), e.text) == 0) {
      s.environmentWeights_[e.weight] = 1.0f;
      break;
    }
  }
}

Ref<SurfaceInfo> CreateSurfaceInfo(const char* name) {
  if (!name) name = "";
  Ref<SurfaceInfo> s(new SurfaceInfo(name));
  if (name[0] == '#') {
    ParamEntryPtr cls = ParamEntryPtr(&MainConfig()) >> "CfgSurfaces" >> (name + 1);
    // When the class is missing, the record is returned with its name but without the values
    // ReadClass would set, and no load message is reported here.
    if (cls && !cls->IsError()) SurfaceInfoReader::ReadClass(*s, cls);
    return s;
  }
  ParamFile file;
  if (!file.ParseBinOrTxt(name) || file.GetEntryCount() == 0) {
    ReportMessage("Cannot load surface info %s", name);
    SurfaceInfoReader::ClearNumbers(*s);
    return s;
  }
  SurfaceInfoReader::ReadClass(*s, ParamEntryPtr(&file));
  return s;
}

void SurfaceInfoTable::Load(const ParamEntry* cfg) {
  // Cleared before cfg is checked, so a null cfg empties the table. Surfaces added on demand go
  // too; a caller that keeps a surface across a load needs its own reference.
  surfaces_.Clear();
  if (!cfg || !cfg->IsClass()) return;
  for (int i = 0; i < cfg->GetEntryCount(); i++) {
    ParamEntryPtr cls = cfg->GetEntry(i);
    if (cls.IsNull() || !cls->IsClass()) continue;
    // The "#" form lets GetSurfaceInfo("#" + class) find this record instead of reading the class
    // again. The name is cut to 255 characters including the "#".
    Ref<SurfaceInfo> s(new SurfaceInfo(("#" + std::string(cls->GetName().CStr()).substr(0, 254)).c_str()));
    SurfaceInfoReader::ReadClass(*s, cls);
    SurfaceInfoReader::SetMatch(*s, *cls);
    surfaces_.Add(s);
  }
  surfaces_.Realloc(surfaces_.Size());
}

SurfaceInfo* SurfaceInfoTable::FindSurfaceForTexture(const char* textureName) const {
  if (!textureName) return EmptySurfaceInfo();
  for (int i = 0; i < surfaces_.Size(); i++) {
    // Every class's pattern is tried before any files value, so a late class with a matching
    // pattern beats an earlier one matched by files. Within one kind, class order decides.
    const RStringCT& pattern = surfaces_[i]->GetPattern();
    if (!pattern.IsEmpty() && GlobMatch(textureName, pattern.CStr())) return surfaces_[i];
  }
  const std::string base = BaseName(textureName);
  // The whole table is searched for the base name before "default" is tried, so a default class
  // placed early does not hide a later exact match.
  for (const char* name : {base.c_str(), "default"}) {
    for (int i = 0; i < surfaces_.Size(); i++) {
      const RStringCT& files = surfaces_[i]->GetFiles();
      if (!files.IsEmpty() && FilesMatch(files.CStr(), name)) return surfaces_[i];
    }
  }
  return EmptySurfaceInfo();
}

SurfaceInfo* SurfaceInfoTable::GetSurfaceInfo(const char* name) {
  if (!name) return EmptySurfaceInfo();
  for (int i = 0; i < surfaces_.Size(); i++) {
    if (CompareNoCase(surfaces_[i]->GetName().CStr(), name) == 0) return surfaces_[i];
  }
  Ref<SurfaceInfo> s = CreateSurfaceInfo(name);
  // Added even after a failed read, so the next request finds it and does not parse or report
  // again. SetMatch is not run on it. The table's reference also keeps the returned pointer valid
  // once the local one is gone.
  surfaces_.Add(s);
  return s;
}

SurfaceInfoTable& GSurfaceInfoTable() {
  // Built on the first call, so the table is ready even when another static initialiser asks for
  // it.
  static SurfaceInfoTable table;
  return table;
}

namespace {

// The texture banks take their surfaces from this table from start-up.
void LoadTable(const ParamEntry* cfgSurfaces) { GSurfaceInfoTable().Load(cfgSurfaces); }
SurfaceInfo* FindInTable(const char* textureName) { return GSurfaceInfoTable().FindSurfaceForTexture(textureName); }
SurfaceInfo* GetFromTable(const char* name) { return GSurfaceInfoTable().GetSurfaceInfo(name); }
constexpr SurfaceSource kTableSurfaces{&LoadTable, &FindInTable, &GetFromTable};
// The comma expression makes the call during static initialisation; the bool only gives it a place
// to run. The banks receive a pointer, which stays valid because kTableSurfaces has static
// storage.
[[maybe_unused]] const bool kTableSurfacesInstalled = (SetSurfaceSource(&kTableSurfaces), true);

}  // namespace
