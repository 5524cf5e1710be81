#pragma once

// Sentence parameters that phrase where things are: unit numbers as ranges, distances by level
// or bucket, directions as clock hours, compass or relative sectors, and positions as a clause
// near the speaker or a map-grid reference far from him. Several take their words from the
// "Arguments" class of the speaker's radio protocol, so that each voice phrases them its own
// way.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/math/vector3.hpp"
#include "sim/radio/radio_sentence.hpp"

// Unit numbers as runs in increasing order, separated by ", ": one number "%d", two "%d, %d",
// more "%d..%d" (1, 2, 3, 5, 7, 8 give "1..3, 5, 7, 8"); at most 255 characters. Numbers
// outside 1..1023 are left out.
RStringCT FormatUnitNumberRanges(const AutoArray<int>& numbers);

// The receivers of an order: the whole group ("STR_WORD_ALL", the word "all"), one team
// (0 to 4: MAIN, RED, GREEN, BLUE, YELLOW) or the units' numbers (as ranges in text, each number
// spoken). Which of these the receivers are is the group's to tell.
class SentenceParamUnitList : public SentenceParam {
public:
  static constexpr int kNoTeam = -1;
  SentenceParamUnitList(AutoArray<int> numbers, bool wholeGroup, int team)
      : numbers_(std::move(numbers)), wholeGroup_(wholeGroup), team_(team) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;

private:
  AutoArray<int> numbers_;
  bool wholeGroup_;
  int team_;
};

// The distance limits of the levels, metres: below the first "Level0", below the second
// "Level1", else "Level2".
struct DistanceLimits {
  float near = 50.0f;
  float far = 150.0f;
};

// A distance in metres. Mode / 100 = 1 chooses the fixed buckets ("dist50" ... "far", texts
// "STR_WORD_DIST50" ... "STR_WORD_DISTFAR"); any other mode the level class of the protocol's
// "Arguments" >> "Distance<mode % 100>".
class SentenceParamDistance : public SentenceParam {
public:
  SentenceParamDistance(float distance, DistanceLimits limits, ParamEntryPtr protocol)
      : distance_(distance), limits_(limits), protocol_(std::move(protocol)) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;
  // The level class of the mode: null without one.
  ParamEntryPtr LevelClass(int mode) const;

private:
  float distance_;
  DistanceLimits limits_;
  ParamEntryPtr protocol_;
};

// A direction (radians, clockwise from ahead or from north). Relative with mode / 100 = 2: the
// clock hour (SentenceDirectionIndex, the words of ClockWord); otherwise the protocol's "Arguments" >> "Direction" >> "Compass<m>" (absolute, or
// mode / 100 = 1; 45-degree sectors) or "Relative<m>" (90-degree sectors), whose sub-class named
// by the sector's degrees gives "text" and "speech".
class SentenceParamDirection : public SentenceParam {
public:
  SentenceParamDirection(bool absolute, float relative, float absoluteAngle, ParamEntryPtr protocol)
      : absolute_(absolute), relative_(relative), absoluteAngle_(absoluteAngle), protocol_(std::move(protocol)) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;
  // The sector class of the mode (null without one, and for the clock form).
  ParamEntryPtr SectorClass(int mode) const;

private:
  bool absolute_;
  float relative_;
  float absoluteAngle_;
  ParamEntryPtr protocol_;
};

// Adds the clock word of the horizontal offset (x east, z ahead); nothing outside 0..12.
void AddClock(SentenceParams& params, const Vector3& offset);
// Adds the azimuth of a direction in tens of degrees ("%02d"), 0..35.
void AddAzimuth(SentenceParams& params, const Vector3& direction);

// A position as it is said between two team members: more than 400 m from either of them, its
// map-grid reference (shown, and spelled in words); nearer, the protocol's "ClausePosition"
// with the clock direction from the listener and the distance in tens of metres.
class SentenceParamPosition : public SentenceParam {
public:
  SentenceParamPosition(const Vector3& position, const Vector3& sender, const Vector3& receiver,
                        const Vector3& receiverHeading, ParamEntryPtr protocol)
      : position_(position), sender_(sender), receiver_(receiver), heading_(receiverHeading),
        protocol_(std::move(protocol)) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;
  // True when the grid reference is said.
  bool IsFar() const;

private:
  // The parameters of the near clause: the clock word and the distance.
  SentenceParams NearParams() const;
  ParamEntryPtr NearClause() const;

  Vector3 position_, sender_, receiver_, heading_;
  ParamEntryPtr protocol_;
};
