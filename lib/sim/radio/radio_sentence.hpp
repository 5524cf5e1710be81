#pragma once

// Radio sentences: a speaker's radio protocol is a configuration class whose sub-classes are
// sentences; a sentence chooses one of its variants by weights (simple expressions over the
// situation), and the variant's `speech` lists the words to say and the placeholders of the
// message's parameters ("%1", "%2.3": parameter 2 in mode 3). This turns a variant into words
// with pauses, says numbers and spells letters and digits, and formats the displayed text.
//
// Main thread only.

#include "config/tree/param_entry.hpp"
#include "core/containers/auto_array.hpp"
#include "core/containers/ref_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

// The pauses of a channel (seconds), from its class's `pauseAfterWord`, `pauseInNumber`,
// `pauseAfterNumber`, `pauseInUnitList` and `pauseAfterUnitList`.
struct RadioPauses {
  float afterWord = 0.0f;
  float inNumber = 0.0f;
  float afterNumber = 0.0f;
  float inUnitList = 0.0f;
  float afterUnitList = 0.0f;
};
// Absent entries keep 0.
RadioPauses ReadRadioPauses(const ParamEntry& channelClass);

// The words of one spoken sentence, with the pause after each, and the words class (the class
// of the voice's word files) when the variant names one.
class RadioSentence {
public:
  struct Word {
    RStringCT word;
    float pause = 0.0f;
  };
  void Add(const char* word, float pause) { words_.Add(Word{RStringCT(word), pause}); }
  int Size() const { return words_.Size(); }
  const Word& operator[](int i) const { return words_[i]; }
  // The last word's pause becomes `pause` (nothing without words).
  void SetLastPause(float pause) {
    if (words_.Size() > 0) words_[words_.Size() - 1].pause = pause;
  }
  const RStringCT& GetWordsClass() const { return wordsClass_; }
  void SetWordsClass(const RStringCT& name) { wordsClass_ = name; }
  // The words joined by single spaces.
  RStringCT Joined() const;
  void Clear() {
    words_.Clear();
    wordsClass_ = RStringCT();
  }

private:
  AutoArray<Word> words_;
  RStringCT wordsClass_;
};

// One parameter of a sentence: it says itself in words and gives its text, each in a mode.
class SentenceParam : public RefCount {
public:
  virtual void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const = 0;
  virtual RStringCT GetText(int mode) const = 0;
};
using SentenceParams = RefArray<SentenceParam>;

// A number: mode 2 says it as a number, other modes spell it as the format gives it.
class SentenceParamNumber : public SentenceParam {
public:
  explicit SentenceParamNumber(int value, const char* format = "%d") : value_(value), format_(format) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;

private:
  int value_;
  RStringCT format_;
};

// A text spelled letter by letter ("A-12": alpha, one2, two2).
class SentenceParamSpelled : public SentenceParam {
public:
  explicit SentenceParamSpelled(const char* text) : text_(text) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override { return text_; }

private:
  RStringCT text_;
};

// A single word with its own displayed text.
class SentenceParamWordText : public SentenceParam {
public:
  SentenceParamWordText(const char* word, const char* text) : word_(word), text_(text) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override {
    words.Add(word_.CStr(), pauses.afterWord);
  }
  RStringCT GetText(int mode) const override { return text_; }

private:
  RStringCT word_, text_;
};

// A number rendered through a format (at most one integer conversion, as
// FormatSentenceNumber takes it), spelled digit by digit in every mode and shown as rendered.
class SentenceParamFormat : public SentenceParam {
public:
  SentenceParamFormat(const char* format, int value) : format_(format), value_(value) {}
  void AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const override;
  RStringCT GetText(int mode) const override;

private:
  RStringCT format_;
  int value_;
};

// Where a point lies from the speaker, given as its horizontal offset (east, north): the
// bearing in tens of degrees clockwise from north (0 to 35, rounded) and the distance in tens
// of metres (rounded).
struct SentenceRelativePosition {
  int bearing = 0;
  int distance = 0;
};
SentenceRelativePosition RelativePositionOf(float east, float north);

// What variant weights read of the situation: the 18 conditions (in the order of
// SentenceConditionName) and the speaker's protocol class. The plain context answers 0 and
// has no protocol.
class SentenceContext {
public:
  static constexpr int kConditionCount = 18;
  virtual ~SentenceContext() = default;
  virtual float Condition(int index) const { return 0.0f; }
  virtual ParamEntryPtr Protocol() const { return ParamEntryPtr(); }
};
// "Rank", "Captive", "Safe", "Combat", "Stealth", "Morale", "Danger", "GroupCompactness",
// "DistanceToUnit", "DistanceToSender", "DistanceToGroup", "DistanceToLocation",
// "GroupCoreRadius", "UnitDistanceFactor", "InsideLocation", "MoveToObject",
// "DistanceToRecipients", "RecipientsRadius".
const char* SentenceConditionName(int index);

// Sentences that select other sentences stop at this depth (reported once per selection).
constexpr int kSentenceSelectDepth = 8;
// The variant of a sentence class for the draw r in [0, 1]: null for none.
ParamEntryPtr SelectSentenceVariant(const SentenceContext* context, const ParamEntry& sentence, float r,
                                    int depth = 0);
// The sentence of that name in the context's protocol, with a fresh draw of the global
// generator.
ParamEntryPtr FindSentenceVariant(const SentenceContext* context, const char* name, int depth = 0);

// The variant's words: its `speech` items and placeholders, then "xmit" (unless "%q" stops it).
void BuildSpeech(RadioSentence& words, const SentenceParams& params, const RadioPauses& pauses,
                 const ParamEntry& variant);
// Letters and digits as their radio words ("Character" is logged for others).
void SpellText(RadioSentence& words, const char* text, float finalPause, const RadioPauses& pauses);
// A number in words ("Unexpected number" for a negative one).
void SayNumber(int n, RadioSentence& words, float finalPause, const RadioPauses& pauses);
// Mode 2 says the number; other modes spell it as the format gives it (a format is a text with
// at most one integer conversion; another one gives the plain number).
void SayFormattedNumber(int mode, RadioSentence& words, int n, float finalPause, const RadioPauses& pauses,
                        const char* format);
// The number formatted as the format gives it (the same rule).
RStringCT FormatSentenceNumber(int n, const char* format);

// The displayed text: placeholders replaced by their parameter's text (dropped when it does not
// fit or names no parameter), at most 2047 characters.
RStringCT FormatSentenceText(const char* text, const SentenceParams& params);

// The text in upper case, as the chat list shows a sentence: ASCII, Latin-1, Greek and Cyrillic
// letters of UTF-8 text are raised; other characters and bytes that are no UTF-8 stay.
RStringCT ToUpperText(const RStringCT& text);
