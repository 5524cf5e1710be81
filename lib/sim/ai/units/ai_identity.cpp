// The identity generator: candidate lists from CfgFaces, CfgGlasses, CfgVoice and the world's
// generic names, and the seeded draws of each attempt.

#include "sim/ai/units/ai_identity.hpp"

#include <cmath>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/tree/param_value.hpp"
#include "core/containers/llink.hpp"
#include "core/containers/soft_link.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "entity/entity_services.hpp"
#include "entity/postponed_event.hpp"
#include "mission/mission_state.hpp"
#include "script/types/game_type.hpp"
#include "script/values/game_value.hpp"
#include "sim/ai/center/ai_center.hpp"
#include "sim/ai/targets/target_normal.hpp"
#include "sim/ai/units/ai_brain.hpp"
#include "sim/soldier/soldier.hpp"

namespace {

constexpr int kIdentityAttempts = 100;

ParamEntryPtr IdentityClassOf(const ParamEntry& parent, const char* name) {
  const ParamEntryPtr entry = parent.FindEntry(name);
  return entry.NotNull() && entry->IsClass() ? entry : ParamEntryPtr();
}

ParamEntryPtr IdentityTypesOf(const ParamEntry& cls) {
  const ParamEntryPtr types = cls.FindEntry("identityTypes");
  return types.NotNull() && types->IsArray() ? types : ParamEntryPtr();
}

// The classes of CfgFaces >> face type that list one of the person's identity types.
std::vector<RStringCT> FaceCandidates(const Person& person, const RStringCT& faceType) {
  std::vector<RStringCT> faces;
  faces.reserve(100);
  const ParamEntryPtr all = faceType.IsEmpty() ? ParamEntryPtr() : IdentityClassOf(MainConfig(), "CfgFaces");
  const ParamEntryPtr kind = all.NotNull() ? IdentityClassOf(*all, faceType.CStr()) : ParamEntryPtr();
  for (int i = 0; kind.NotNull() && i < kind->GetEntryCount(); i++) {
    const ParamEntryPtr face = kind->GetEntry(i);
    if (!face->IsClass()) continue;
    const ParamEntryPtr types = IdentityTypesOf(*face);
    for (int k = 0; types.NotNull() && k < types->GetSize(); k++) {
      if (person.IsIdentityType((*types)[k].GetValue().CStr())) {
        faces.push_back(RStringCT(face->GetName().CStr()));
        break;
      }
    }
  }
  if (faces.empty()) faces.push_back(RStringCT("Default"));
  return faces;
}

// The CfgGlasses classes with the weight of the first [name, weight] pair naming one of the
// person's identity types.
void GlassesCandidates(const Person& person, std::vector<RStringCT>& glasses, std::vector<float>& weights) {
  glasses.reserve(32);
  weights.reserve(32);
  const ParamEntryPtr all = IdentityClassOf(MainConfig(), "CfgGlasses");
  for (int i = 0; all.NotNull() && i < all->GetEntryCount(); i++) {
    const ParamEntryPtr cls = all->GetEntry(i);
    if (!cls->IsClass()) continue;
    const ParamEntryPtr types = IdentityTypesOf(*cls);
    if (types.IsNull()) continue;
    if (types->GetSize() % 2 != 0) {
      LogMessage("%s.identityTypes[] - even number of items expected (pairs [name, weight])", cls->GetName().CStr());
      continue;
    }
    for (int k = 0; k + 1 < types->GetSize(); k += 2) {
      if (!person.IsIdentityType((*types)[k].GetValue().CStr())) continue;
      glasses.push_back(RStringCT(cls->GetName().CStr()));
      weights.push_back((*types)[k + 1].GetFloat());
      break;
    }
  }
  if (glasses.empty()) {
    glasses.push_back(RStringCT("None"));
    weights.push_back(1.0f);
  }
}

// The CfgVoice classes in scope, not disabled, that list one of the person's identity types.
std::vector<RStringCT> VoiceCandidates(const Person& person) {
  std::vector<RStringCT> voices;
  voices.reserve(100);
  const ParamEntryPtr all = IdentityClassOf(MainConfig(), "CfgVoice");
  for (int i = 0; all.NotNull() && i < all->GetEntryCount(); i++) {
    const ParamEntryPtr voice = all->GetEntry(i);
    if (!voice->IsClass()) continue;
    const ParamEntryPtr scope = voice->FindEntry("scope");
    if (scope.IsNull() || scope->IsClass() || scope->GetInt() == 0) continue;
    const ParamEntryPtr disabled = voice->FindEntry("disabled");
    if (disabled.NotNull() && !disabled->IsClass() && disabled->GetInt() != 0) continue;
    const ParamEntryPtr types = IdentityTypesOf(*voice);
    for (int k = 0; types.NotNull() && k < types->GetSize(); k++) {
      if (person.IsIdentityType((*types)[k].GetValue().CStr())) {
        voices.push_back(RStringCT(voice->GetName().CStr()));
        break;
      }
    }
  }
  return voices;
}

// The value of entry `index` of a names class.
RStringCT NameEntryValue(const ParamEntry& names, int index) {
  const ParamEntryPtr entry = names.GetEntry(index);
  return entry->IsClass() || entry->IsArray() ? RStringCT() : entry->GetValue();
}

// Whether the person's "HandleIdentity" handlers (run now, with [person]) answer true: the
// script gives the unit its identity itself.
bool IdentityHandledByScript(Person& person) {
  if (!person.HasEventHandlers(EEHandleIdentity)) return false;
  GameArrayType args;
  args.Add(GEntityServices().ObjectScriptValue(&person));
  return person.CallEventHandlersNowBool(EEHandleIdentity, GameValue(args));
}

// Generates and applies a unit's identity after the step that created it, unless the person
// is gone, a script handles its identity, it has no brain or it was given another identity
// meanwhile.
class EventLoadIdentity : public IPostponedEvent {
public:
  EventLoadIdentity(Person& person, AICenter& center) : person_(&person), center_(&center) {}
  void Execute() override {
    Person* person = person_.GetLink();
    AICenter* center = center_;
    if (!person || !center || IdentityHandledByScript(*person)) return;
    AIBrain* brain = person->GetBrain();
    if (!brain || !brain->IsIdentityGenerated()) return;
    UnitIdentity identity;
    center->NextIdentity(identity, *person);
    brain->ApplyIdentity(identity);
  }

private:
  SoftLink<Person> person_;
  LLink<AICenter> center_;
};

const RStringCT& PickFrom(const std::vector<RStringCT>& list, float r) {
  return list[static_cast<size_t>(IdentityIndexFromDraw(r, static_cast<int>(list.size())))];
}

}  // namespace

int IdentityIndexFromDraw(float r, int n) {
  if (n <= 0) return 0;
  const double scaled = std::nearbyint(static_cast<double>(r) * n - 0.5);
  if (!(scaled >= 0.0)) return 0;
  return scaled >= n - 1 ? n - 1 : static_cast<int>(scaled);
}

int IdentityWeightedIndex(float r, const std::vector<float>& weights) {
  float sum = 0.0f;
  for (float w : weights) sum += w;
  float t = r * sum;
  for (size_t i = 0; i < weights.size(); i++) {
    t -= weights[i];
    if (t <= 0.0f) return static_cast<int>(i);
  }
  return weights.empty() ? 0 : static_cast<int>(weights.size()) - 1;
}

void GenerateIdentity(UnitIdentity& identity, const Person& person, int side, int32_t& counter,
                      std::vector<RStringCT>* deadNames) {
  const auto* man = dynamic_cast<const Man*>(&person);
  const std::vector<RStringCT> faces = FaceCandidates(person, man ? man->GetFaceType() : RStringCT());
  std::vector<RStringCT> glasses;
  std::vector<float> weights;
  GlassesCandidates(person, glasses, weights);
  const std::vector<RStringCT> voices = VoiceCandidates(person);

  if ((side < TEast || side > TCivilian) && side != TLogic) LogMessage("No such side");
  ParamEntryPtr firstNames, lastNames;
  if (const ParamEntryPtr worlds = IdentityClassOf(MainConfig(), "CfgWorlds"); worlds.NotNull()) {
    const ParamEntryPtr generic = IdentityClassOf(*worlds, "GenericNames");
    const RStringCT kind = man ? man->GetGenericNames() : RStringCT();
    const ParamEntryPtr names = generic.NotNull() && !kind.IsEmpty() ? IdentityClassOf(*generic, kind.CStr()) : ParamEntryPtr();
    if (names.NotNull()) {
      firstNames = IdentityClassOf(*names, "FirstNames");
      lastNames = IdentityClassOf(*names, "LastNames");
    }
  }
  const bool named = firstNames.NotNull() && lastNames.NotNull() && firstNames->GetEntryCount() > 0 &&
                     lastNames->GetEntryCount() > 0;

  for (int attempt = 1;; attempt++) {
    const auto draw = [&](int salt) { return RandomFromSeeds(0, counter, salt); };
    int salt = 100;
    if (named) {
      const RStringCT first = NameEntryValue(*firstNames, IdentityIndexFromDraw(draw(100), firstNames->GetEntryCount()));
      const RStringCT last = NameEntryValue(*lastNames, IdentityIndexFromDraw(draw(101), lastNames->GetEntryCount()));
      identity.name = RStringCT(first.CStr(), (std::string(" ") + last.CStr()).c_str());
      salt = 102;
    }
    identity.face = PickFrom(faces, draw(salt++));
    identity.glasses = glasses[static_cast<size_t>(IdentityWeightedIndex(draw(salt++), weights))];
    if (!voices.empty()) identity.speaker = PickFrom(voices, draw(salt++));
    identity.pitch = 0.95f + 0.1f * draw(salt);
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);

    if (!deadNames) return;
    bool dead = false;
    for (const RStringCT& name : *deadNames) dead = dead || CompareNoCase(name.CStr(), identity.name.CStr()) == 0;
    if (!dead) return;
    if (attempt == kIdentityAttempts) {
      deadNames->clear();
      return;
    }
  }
}

std::vector<RStringCT>& CampaignDeadNames() {
  static std::vector<RStringCT> names;
  return names;
}

void AICenter::NextIdentity(UnitIdentity& identity, const Person& person) {
  const auto* man = dynamic_cast<const Man*>(&person);
  // Inside a campaign the names of its dead soldiers are not given again.
  std::vector<RStringCT>* dead = GetCurrentCampaign().IsEmpty() ? nullptr : &CampaignDeadNames();
  GenerateIdentity(identity, person, side_, man && man->IsWoman() ? woman_ : soldier_, dead);
}

void AICenter::InitPersonIdentity(Person& person) {
  AIBrain* brain = person.GetBrain();
  if (!brain) return;
  brain->SetIdentityGenerated(true);
  if (!IsMultiplayer()) {
    GEntityServices().AddPostponedEvent(new EventLoadIdentity(person, *this));
    return;
  }
  if (IdentityHandledByScript(person)) return;
  UnitIdentity identity;
  NextIdentity(identity, person);
  brain->ApplyIdentity(identity);
}

void AIBrain::ApplyIdentity(const UnitIdentity& identity) {
  identityGenerated_ = false;
  auto* person = dynamic_cast<Person*>(GetPerson());
  if (!person) return;
  AIUnitInfo& info = person->GetInfo();
  info.name = identity.name;
  info.face = identity.face;
  info.glasses = identity.glasses;
  info.speaker = identity.speaker;
  info.pitch = identity.pitch;
  if (identity.speaker.IsEmpty()) LogMessage("No speaker given for %s", identity.name.CStr());
  person->ApplyIdentity();
}
