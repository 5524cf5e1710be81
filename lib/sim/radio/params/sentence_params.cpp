/*
 * Turns unit numbers, distances, directions and positions into the words a voice speaks and the
 * text that is shown. AddWords and GetText of a parameter take the same branch for the same mode,
 * so speech and text agree. For distances and directions the hundreds of the mode choose the form,
 * and its last two digits choose the configuration class. Fixed words come from tables; the others
 * come from the speaker's protocol, where a missing class gives no words and an empty text. A near
 * position builds a small sentence of its own from a clock word and a spelled distance.
 */
#include "sim/radio/params/sentence_params.hpp"

#include <bitset>
#include <cmath>
#include <cstdio>
#include <string>

#include "config/tree/service_functions.hpp"
#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "sim/ai/center/ai_module_state.hpp"
#include "sim/radio/radio_services.hpp"

namespace {

RStringCT Localized(const char* key) { return GLocalizeStringFunctions->Localize(key); }

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxUnitNumber = 1023;
// Metres; a distance of exactly 400 still counts as near.
constexpr float kFarClause = 400.0f;

// A null owner gives null, so lookups can be nested without a check at each level.
ParamEntryPtr SubClass(const ParamEntryPtr& owner, const char* name) {
  if (owner.IsNull() || !owner->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr found = owner->FindEntry(name);
  return found.NotNull() && found->IsClass() ? found : ParamEntryPtr();
}

RStringCT TextOf(const ParamEntryPtr& cls) {
  if (cls.IsNull()) return RStringCT();
  const ParamEntryPtr text = cls->FindEntry("text");
  return text.NotNull() && !text->IsClass() && !text->IsArray() ? text->GetValue() : RStringCT();
}

void AddSpeechOf(const ParamEntryPtr& cls, RadioSentence& words, float pause) {
  if (cls.IsNull()) return;
  const ParamEntryPtr speech = cls->FindEntry("speech");
  if (speech.IsNull() || !speech->IsArray()) return;
  for (int i = 0; i < speech->GetSize(); i++) words.Add((*speech)[i].GetValue().CStr(), pause);
}

// The bucket of a distance in hundreds of metres (0 to 6).
int DistanceBucket(float distance) {
  // Rounds to the nearest hundred before choosing: 140 m gives index 1 and "dist100", 160 m gives
  // 2 and "dist200", 700 m gives 7 and "dist1000".
  long index = std::lround(distance * 0.01f);
  if (index < 0) index = 0;
  if (index > 26) index = 26;
  if (index == 0) return 0;
  if (index == 1) return 1;
  if (index <= 3) return 2;
  if (index <= 6) return 3;
  if (index <= 15) return 4;
  if (index <= 25) return 5;
  return 6;
}

// Indexed by DistanceBucket, so this table and the next need one entry for each bucket, in the
// same order.
const char* const kDistanceWords[] = {"dist50", "dist100", "dist200", "dist500", "dist1000", "dist2000", "far"};
const char* const kDistanceTexts[] = {"STR_WORD_DIST50",   "STR_WORD_DIST100",  "STR_WORD_DIST200", "STR_WORD_DIST500",
                                      "STR_WORD_DIST1000", "STR_WORD_DIST2000", "STR_WORD_DISTFAR"};
// Degrees brought into 0..359.
int WrapDegrees(long degrees) {
  // The remainder of a negative number is not positive in C++: -90 stays -90 here and becomes 270
  // below.
  long wrapped = degrees % 360;
  if (wrapped < 0) wrapped += 360;
  return static_cast<int>(wrapped);
}

}  // namespace

RStringCT FormatUnitNumberRanges(const AutoArray<int>& numbers) {
  // The set sorts the numbers and absorbs duplicates: 5, 1, 5 gives "1, 5".
  std::bitset<kMaxUnitNumber + 1> set;
  for (int i = 0; i < numbers.Size(); i++) {
    if (numbers[i] >= 1 && numbers[i] <= kMaxUnitNumber) set.set(static_cast<size_t>(numbers[i]));
  }
  std::string out;
  for (int n = 1; n <= kMaxUnitNumber; n++) {
    if (!set.test(static_cast<size_t>(n))) continue;
    int last = n;
    while (last < kMaxUnitNumber && set.test(static_cast<size_t>(last + 1))) last++;
    char run[32];
    if (last == n) {
      std::snprintf(run, sizeof(run), "%d", n);
    } else if (last == n + 1) {
      std::snprintf(run, sizeof(run), "%d, %d", n, last);
    } else {
      std::snprintf(run, sizeof(run), "%d..%d", n, last);
    }
    const std::string piece = (out.empty() ? std::string() : std::string(", ")) + run;
    // The length is checked before a whole piece is added, so a long list ends after a complete
    // run and not inside a number.
    if (out.size() + piece.size() > 255) break;
    out += piece;
    // The loop's own increment then steps past the run: for 1, 2, 3, 5 the first run sets n to 3
    // and the search goes on at 4.
    n = last;
  }
  return RStringCT(out.c_str());
}

namespace {
// Indexed by the team number, as is the table of texts, so the two must keep the same order.
const char* const kTeamWords[] = {"whiteTeam", "redTeam", "greenTeam", "blueTeam", "yellowTeam"};
const char* const kTeamTexts[] = {"STR_WORD_TEAM_MAIN", "STR_WORD_TEAM_RED", "STR_WORD_TEAM_GREEN",
                                  "STR_WORD_TEAM_BLUE", "STR_WORD_TEAM_YELLOW"};
}  // namespace

void SentenceParamUnitList::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  // The whole group goes before a team, and a team before the numbers; GetText tests in the same
  // order.
  if (wholeGroup_) {
    words.Add("all", pauses.afterUnitList);
    return;
  }
  if (team_ != kNoTeam) {
    if (team_ >= 0 && team_ <= 4) words.Add(kTeamWords[team_], pauses.afterUnitList);
    return;
  }
  if (mode != 1) {
    LogMessage("Mode");
    return;
  }
  for (int i = 0; i < numbers_.Size(); i++) {
    SayNumber(numbers_[i], words, i + 1 < numbers_.Size() ? pauses.inUnitList : pauses.afterUnitList, pauses);
  }
}

RStringCT SentenceParamUnitList::GetText(int mode) const {
  if (wholeGroup_) return Localized("STR_WORD_ALL");
  if (team_ != kNoTeam) {
    if (team_ >= 0 && team_ <= 4) return Localized(kTeamTexts[team_]);
    LogMessage("Team");
    return RStringCT();
  }
  if (mode != 1) {
    LogMessage("Mode");
    return RStringCT();
  }
  return FormatUnitNumberRanges(numbers_);
}

ParamEntryPtr SentenceParamDistance::LevelClass(int mode) const {
  char name[32];
  // Mode 3 reads "Distance3". A distance equal to a limit belongs to the level above it: with the
  // default limits 50 m is "Level1" and 150 m is "Level2".
  std::snprintf(name, sizeof(name), "Distance%d", mode % 100);
  const ParamEntryPtr distance = SubClass(SubClass(protocol_, "Arguments"), name);
  const char* level = distance_ < limits_.near ? "Level0" : distance_ < limits_.far ? "Level1" : "Level2";
  return SubClass(distance, level);
}

void SentenceParamDistance::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  // Integer division: modes 100 to 199 take the fixed buckets.
  if (mode / 100 == 1) {
    words.Add(kDistanceWords[DistanceBucket(distance_)], pauses.afterWord);
    return;
  }
  AddSpeechOf(LevelClass(mode), words, pauses.afterWord);
}

RStringCT SentenceParamDistance::GetText(int mode) const {
  if (mode / 100 == 1) return Localized(kDistanceTexts[DistanceBucket(distance_)]);
  return TextOf(LevelClass(mode));
}

void AddClock(SentenceParams& params, const Vector3& offset) {
  // With x as the first argument the angle runs clockwise from z, so an offset along x alone is a
  // quarter turn to the right.
  const int hour = SentenceDirectionIndex(std::atan2(offset.x, offset.z));
  // Nothing is added here, so a parameter added afterwards moves up one place in the list.
  if (hour < 0) return;
  params.Add(Ref<SentenceParam>(new SentenceParamWordText(ClockWord(hour).CStr(), Localized(ClockWordKey(hour)).CStr())));
}

void AddAzimuth(SentenceParams& params, const Vector3& direction) {
  // The factor turns radians into tens of degrees: east gives 9, shown as "09", and west gives -9,
  // which becomes 27. The result lies within -18 to 18, so adding one full turn of 36 is enough.
  long tens = std::lround(std::atan2(direction.x, direction.z) * 18.0f / kPi);
  if (tens < 0) tens += 36;
  params.Add(Ref<SentenceParam>(new SentenceParamFormat("%02d", static_cast<int>(tens))));
}

ParamEntryPtr SentenceParamDirection::SectorClass(int mode) const {
  if (!absolute_ && mode / 100 == 2) return ParamEntryPtr();
  // An absolute direction reads the compass classes whatever the hundreds of the mode say.
  const bool compass = absolute_ || mode / 100 == 1;
  char name[32];
  std::snprintf(name, sizeof(name), compass ? "Compass%d" : "Relative%d", mode % 100);
  const ParamEntryPtr kind = SubClass(SubClass(SubClass(protocol_, "Arguments"), "Direction"), name);
  // Rounds to the nearest sector. A relative angle of -1.7 gives -1.7 * 2 / pi = -1.08, rounded to
  // -1 and so -90 degrees, which WrapDegrees turns into the class name "270".
  const long degrees = compass ? std::lround(absoluteAngle_ * 4.0f / kPi) * 45 : std::lround(relative_ * 2.0f / kPi) * 90;
  // The buffer is used again; the lookup by its first content is already done.
  std::snprintf(name, sizeof(name), "%d", WrapDegrees(degrees));
  return SubClass(kind, name);
}

void SentenceParamDirection::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  if (!absolute_ && mode / 100 == 2) {
    const int hour = SentenceDirectionIndex(relative_);
    if (hour >= 0) words.Add(ClockWord(hour).CStr(), pauses.afterNumber);
    return;
  }
  AddSpeechOf(SectorClass(mode), words, pauses.afterWord);
}

RStringCT SentenceParamDirection::GetText(int mode) const {
  if (!absolute_ && mode / 100 == 2) {
    const int hour = SentenceDirectionIndex(relative_);
    return hour >= 0 ? Localized(ClockWordKey(hour)) : RStringCT();
  }
  return TextOf(SectorClass(mode));
}

// One far end is enough: 10 m from the receiver but 500 m from the sender still gives the grid
// reference.
bool SentenceParamPosition::IsFar() const {
  return position_.Distance(sender_) > kFarClause || position_.Distance(receiver_) > kFarClause;
}

ParamEntryPtr SentenceParamPosition::NearClause() const { return SubClass(protocol_, "ClausePosition"); }

SentenceParams SentenceParamPosition::NearParams() const {
  SentenceParams params;
  // The offset in the listener's frame: z along his heading, x to his right.
  Vector3 forward(heading_.x, 0.0f, heading_.z);
  const float length = std::sqrt(forward.x * forward.x + forward.z * forward.z);
  // A heading with no horizontal part cannot be normalised without dividing by zero; ahead is then
  // taken as +z.
  forward = length > 1e-6f ? Vector3(forward.x / length, 0.0f, forward.z / length) : Vector3(0.0f, 0.0f, 1.0f);
  const Vector3 offset = position_ - receiver_;
  // Projects the offset on the listener's right and forward axes. If he faces +x, forward is (1,
  // 0, 0), and an offset of (0, 0, 100) gives x = -100 and z = 0: directly to his left.
  const Vector3 relative(offset.x * forward.z - offset.z * forward.x, 0.0f, offset.x * forward.x + offset.z * forward.z);
  AddClock(params, relative);
  char tens[32];
  // Height is left out: 234 m over the ground becomes "23", and less than 5 m becomes "0".
  std::snprintf(tens, sizeof(tens), "%ld", std::lround(position_.DistanceXZ(receiver_) * 0.1f));
  params.Add(Ref<SentenceParam>(new SentenceParamSpelled(tens)));
  return params;
}

void SentenceParamPosition::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  if (mode != 1) return;
  if (IsFar()) {
    SpellText(words, GetRadioServices().PositionToGrid(position_).CStr(), pauses.afterWord, pauses);
    return;
  }
  const ParamEntryPtr clause = NearClause();
  if (clause.IsNull()) return;
  // Built apart from the main sentence, so that its last word can be looked at before the words
  // are copied over.
  RadioSentence own;
  BuildSpeech(own, NearParams(), pauses, *clause);
  // The clause is part of the sentence: its closing "xmit" is not.
  const int count = own.Size() > 0 && std::string(own[own.Size() - 1].word.CStr()) == "xmit" ? own.Size() - 1 : own.Size();
  for (int i = 0; i < count; i++) words.Add(own[i].word.CStr(), own[i].pause);
}

RStringCT SentenceParamPosition::GetText(int mode) const {
  if (mode != 1) return RStringCT();
  if (IsFar()) return GetRadioServices().PositionToGrid(position_);
  const ParamEntryPtr clause = NearClause();
  // A missing clause gives an empty text, just as it adds no words in AddWords.
  return clause.IsNull() ? RStringCT() : FormatSentenceText(TextOf(clause).CStr(), NearParams());
}
