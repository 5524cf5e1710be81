/*
 * Holds one person's skill values, the sentences others said to him and his custom map mark, and
 * writes or reads them through an archive. Remembered sentences are grouped by speaker: adding
 * stamps an item with the global clock, and the query compares those stamps with the same clock.
 * Saving turns the stamps into offsets from the current time and loading turns them back, so ages
 * survive a clock that restarts. Serializing handles the memory and mark first, then the skills,
 * and stops at the first error.
 */
#include "sim/soldier/face/person_identity.hpp"

#include <cstdio>

namespace {

// The texts become archive keys ("skill" + name), so changing one orphans the value in existing
// saves. The array has a fixed size: a missing name would leave a null pointer that is later
// passed to snprintf.
const char* const kSkillNames[Identity::kSkillCount] = {
    "AimingSpeed", "AimingAccuracy", "AimingShake", "Endurance",  "SpotDistance",
    "SpotTime",    "Courage",        "ReloadSpeed", "Commanding", "General"};

// The conversation memory was a table of 15 buckets; saves name the count.
constexpr int kSaidSlots = 15;

bool SameName(const RStringCT& a, const char* b) { return CompareNoCase(a.CStr(), b) == 0; }

}  // namespace

const char* Identity::SkillName(int index) {
  return index >= 0 && index < kSkillCount ? kSkillNames[index] : "";
}

// The skills have no initialiser of their own in the class. 1 is also the archive default of the
// first skill.
Identity::Identity() { SetAllSkills(1.0f); }

Identity::~Identity() = default;

void Identity::SetAllSkills(float value) {
  for (float& skill : skills_) skill = value;
}

// A repeated sentence gets a second item with its own time. The pointer to a new entry is taken
// after push_back, because growing the vector may move the entries.
void Identity::AddSaid(int32_t speakerId, const RStringCT& topic, const RStringCT& sentenceId) {
  SaidEntry* entry = nullptr;
  for (SaidEntry& e : said_) {
    if (e.speakerId == speakerId) entry = &e;
  }
  if (!entry) {
    said_.push_back(SaidEntry{speakerId, {}});
    entry = &said_.back();
  }
  entry->history.push_back(SaidItem{topic, sentenceId, now});
}

// The age limit is inclusive: with now = 100 and age = 30 an item stamped 70 still counts, one
// stamped 69 does not.
bool Identity::WasSaid(int32_t speakerId, const char* topic, const char* sentenceId, float age) const {
  const Time since = now - age;
  for (const SaidEntry& entry : said_) {
    if (entry.speakerId != speakerId) continue;
    for (const SaidItem& item : entry.history) {
      if (item.time < since) continue;
      if (topic && *topic && !SameName(item.topic, topic)) continue;
      if (sentenceId && *sentenceId && !SameName(item.sentenceId, sentenceId)) continue;
      return true;
    }
  }
  return false;
}

void Identity::CopyFrom(const Identity& other) {
  for (int i = 0; i < kSkillCount; i++) skills_[i] = other.skills_[i];
  said_ = other.said_;
  customMarkSet_ = other.customMarkSet_;
  customMarkPos_ = other.customMarkPos_;
}

LSError Identity::SerializeSaid(ParamArchive& ar) {
  constexpr const char* kSaid = "Said";
  // Plain values are read in the first pass only.
  if (ar.IsLoading() && ar.GetPass() != ParamArchive::PassFirst) return LSOK;
  if (ar.IsLoading() && !ar.HasEntry(kSaid)) return LSOK;
  ParamArchive said;
  if (!ar.OpenSubclass(kSaid, said)) return ar.IsSaving() ? ar.OnError(ParamArchive::NoEntryError(), kSaid) : LSOK;
  LSError result = LSOK;
  int items = static_cast<int>(said_.size());
  int slots = kSaidSlots;
  // The slot count is written for the format's sake; on loading it is read and then ignored.
  if ((result = said.Serialize("items", items, 1)) != LSOK || (result = said.Serialize("slots", slots, 1)) != LSOK) {
    ar.CloseSubclass(said);
    return result;
  }
  if (said.IsLoading()) {
    said_.clear();
    // Every entry takes a class of its own: a count beyond the classes present is not read.
    if (items < 0 || items > said.GetEntryCount()) {
      result = said.OnError(LSStructure, "items");
      ar.CloseSubclass(said);
      return result;
    }
    said_.resize(static_cast<size_t>(items));
  }
  for (int i = 0; i < items && result == LSOK; i++) {
    char name[24];
    std::snprintf(name, sizeof(name), "Item%d", i);
    ParamArchive item;
    if (!said.OpenSubclass(name, item)) {
      // The item was not opened, so the break skips its close and goes straight to closing "Said".
      result = said.OnError(ParamArchive::NoEntryError(), name);
      break;
    }
    SaidEntry& entry = said_[static_cast<size_t>(i)];
    // The archive works on a plain int, so the id passes through a local in both directions.
    int oid = entry.speakerId;
    result = item.Serialize("oid", oid, 1);
    entry.speakerId = oid;
    ParamArchive history;
    if (result == LSOK && !item.OpenSubclass("History", history)) result = item.OnError(ParamArchive::NoEntryError(), "History");
    if (result == LSOK) {
      int count = static_cast<int>(entry.history.size());
      result = history.Serialize("items", count, 1);
      if (result == LSOK && history.IsLoading()) {
        if (count < 0 || count > history.GetEntryCount()) result = history.OnError(LSStructure, "items");
        else entry.history.resize(static_cast<size_t>(count));
      }
      for (int k = 0; result == LSOK && k < count; k++) {
        std::snprintf(name, sizeof(name), "Item%d", k);
        ParamArchive said_item;
        if (!history.OpenSubclass(name, said_item)) {
          result = history.OnError(ParamArchive::NoEntryError(), name);
          break;
        }
        SaidItem& s = entry.history[static_cast<size_t>(k)];
        // Despite its name the offset is negative for the past: said at 480 and saved at 500 gives
        // -20; loaded when the clock shows 30, the time becomes 10, again 20 seconds back.
        float ago = history.IsSaving() ? s.time - now : 0.0f;
        if ((result = said_item.Serialize("topic", s.topic, 1)) == LSOK &&
            (result = said_item.Serialize("sentenceId", s.sentenceId, 1)) == LSOK &&
            (result = said_item.Serialize("time", ago, 1)) == LSOK && said_item.IsLoading()) {
          s.time = now + ago;
        }
        history.CloseSubclass(said_item);
      }
      item.CloseSubclass(history);
    }
    said.CloseSubclass(item);
  }
  ar.CloseSubclass(said);
  return result;
}

LSError Identity::Serialize(ParamArchive& ar) {
  if ((ar.GetArVersion() >> 16) != 1) {
    if (const LSError result = SerializeSaid(ar); result != LSOK) return result;
    if (const LSError result = ar.SerializeBoolDef("customMarkSet", customMarkSet_, 1, false); result != LSOK) return result;
    if (const LSError result = ar.SerializeVector3Def("customMarkPos", customMarkPos_, 1, Vector3(0.0f, 0.0f, 0.0f));
        result != LSOK) {
      return result;
    }
  }
  char key[32];
  for (int i = 0; i < kSkillCount; i++) {
    std::snprintf(key, sizeof(key), "skill%s", kSkillNames[i]);
    // Skills must be handled in ascending order, since on loading the default is the value just
    // read. Skills 0.5, 0.5, 0.8 store the first and third; the second is filled from the first.
    const float previous = i == 0 ? 1.0f : skills_[i - 1];
    if (const LSError result = ar.SerializeFloatDef(key, skills_[i], 1, previous); result != LSOK) return result;
  }
  return LSOK;
}
