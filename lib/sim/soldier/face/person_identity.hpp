#pragma once

// What a person knows of himself beside his unit information: his ten skill values, what
// others said to him (the conversation memory) and the custom mark the player set on the map.
// Saved as the person's "Identity" class. The tasks and the diary join it with the map's
// notebook; a save that holds their keys keeps them unread.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "config/archive/param_archive.hpp"
#include "core/math/time_values.hpp"
#include "core/math/vector3.hpp"
#include "core/strings/rstring.hpp"

class Identity : public SerializeClass {
public:
  // Skill types, in save order: AimingSpeed, AimingAccuracy, AimingShake, Endurance,
  // SpotDistance, SpotTime, Courage, ReloadSpeed, Commanding, General.
  static constexpr int kSkillCount = 10;
  static const char* SkillName(int index);

  Identity();
  ~Identity() override;

  float GetSkill(int index) const { return skills_[index]; }
  void SetSkill(int index, float value) { skills_[index] = value; }
  void SetAllSkills(float value);

  // One sentence another person (by his object id) said to this one, and when.
  struct SaidItem {
    RStringCT topic, sentenceId;
    Time time;
  };
  // Remembers that the speaker said the sentence of the topic now.
  void AddSaid(int32_t speakerId, const RStringCT& topic, const RStringCT& sentenceId);
  // Whether the speaker said a sentence not older than `age` seconds; an empty topic or
  // sentence id matches any (names compared without case).
  bool WasSaid(int32_t speakerId, const char* topic, const char* sentenceId, float age) const;
  int SaidSpeakerCount() const { return static_cast<int>(said_.size()); }

  bool IsCustomMarkSet() const { return customMarkSet_; }
  const Vector3& GetCustomMarkPos() const { return customMarkPos_; }
  void SetCustomMark(bool set, const Vector3& position) {
    customMarkSet_ = set;
    customMarkPos_ = position;
  }

  // The skills, the conversation memory and the custom mark of another person (the network
  // session hands a player's identity on to his new unit this way).
  void CopyFrom(const Identity& other);

  // Unit-information archives (versions 0x10000 to 0x1FFFF) hold the skills only; other
  // archives first "Said" (items, slots, "Item%d" with "oid" and "History", each said time in
  // seconds relative to the saving moment), "customMarkSet" and "customMarkPos". Each skill is
  // "skill" + its name, its default the skill before it (1 for the first): a save leaves out a
  // skill equal to the one before it and loading fills a missing one from it.
  LSError Serialize(ParamArchive& ar) override;

private:
  struct SaidEntry {
    int32_t speakerId = 0;
    std::vector<SaidItem> history;
  };
  LSError SerializeSaid(ParamArchive& ar);

  float skills_[kSkillCount];
  std::vector<SaidEntry> said_;
  bool customMarkSet_ = false;
  Vector3 customMarkPos_ = Vector3(0.0f, 0.0f, 0.0f);
};
