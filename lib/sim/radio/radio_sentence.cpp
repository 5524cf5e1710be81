/*
 * Draws one variant of a configured sentence by weight and turns it into words with pauses, and
 * separately fills a text's placeholders for display. FindSentenceVariant looks a name up in the
 * speaker's protocol and hands the class to SelectSentenceVariant, which may call back with
 * another name, both carrying the same depth count. BuildSpeech then walks the variant's "speech"
 * array and passes placeholders to the parameters, which add their words through SpellText or
 * SayNumber. FormatSentenceText reads the same placeholder syntax but asks the parameters for
 * text. Words are appended to the sentence passed in, so the order of calls is the spoken order.
 */
#include "sim/radio/radio_sentence.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/random_generator.hpp"
#include "script/simple_expr/simple_expression.hpp"

namespace {

// A name's position here is the input index a compiled expression reports, the slot in the
// conditions array and the number passed to the context's Condition. Moving an entry therefore
// changes which condition an expression reads.
const char* const kConditionNames[SentenceContext::kConditionCount] = {
    "Rank",           "Captive",          "Safe",           "Combat",          "Stealth",
    "Morale",         "Danger",           "GroupCompactness", "DistanceToUnit", "DistanceToSender",
    "DistanceToGroup", "DistanceToLocation", "GroupCoreRadius", "UnitDistanceFactor", "InsideLocation",
    "MoveToObject",   "DistanceToRecipients", "RecipientsRadius",
};

// Indexed by the digit itself; used when text is spelled one character at a time, whereas
// SayNumber takes its words from the two tables below.
const char* const kDigitWords[10] = {"zero2", "one2", "two2",   "three2", "four2",
                                     "five2", "six2", "seven2", "eight2", "nine2"};
const char* const kLetterWords[26] = {"alpha",  "bravo",   "charlie", "delta",  "echo",   "foxtrot", "golf",
                                      "hotel",  "india",   "juliet",  "kilo",   "lima",   "mike",    "november",
                                      "oscar",  "papa",    "quebec",  "romeo",  "sierra", "tango",   "uniform",
                                      "victor", "whiskey", "xray",    "yankee", "zulu"};
// Starts at one, so n is found at n - 1.
const char* const kNumberWords[19] = {"one",     "two",     "three",     "four",     "five",
                                      "six",     "seven",   "eight",     "nine",     "ten",
                                      "eleven",  "twelve",  "thirteen",  "fourteen", "fifteen",
                                      "sixteen", "seventeen", "eighteen", "nineteen"};
// Starts at twenty, so the tens digit is reduced by 2: 40 is at index 2.
const char* const kTensWords[8] = {"twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

// A missing entry, a class and an array all read as 0, so a pause that is not configured is no
// pause.
float ValueOf(const ParamEntry& cls, const char* name) {
  const ParamEntryPtr entry = cls.FindEntry(name);
  return entry.NotNull() && !entry->IsClass() && !entry->IsArray() ? entry->GetFloat() : 0.0f;
}

// A placeholder at `text`: "%" and a decimal number N, optionally "." and a decimal mode M
// (1 by default). The characters it takes; 0 when there is none.
int ParsePlaceholder(const char* text, int& n, int& mode) {
  // A percent sign without a digit after it is not a placeholder, which leaves "%q" and a plain
  // "%" to the callers.
  if (text[0] != '%' || !std::isdigit(static_cast<unsigned char>(text[1]))) return 0;
  int at = 1;
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(text[at]))) {
    // Past this bound further digits are consumed but no longer counted, so the value stays below
    // 10000000 and fits an int however long the digit run is.
    if (value < 1000000) value = value * 10 + (text[at] - '0');
    at++;
  }
  long long m = 1;
  // The dot belongs to the placeholder only when a digit follows. "%12.3" gives n 12, mode 3 and
  // takes 5 characters; "%1." at the end of a sentence takes 2 and leaves the full stop as text.
  if (text[at] == '.' && std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
    at++;
    m = 0;
    while (std::isdigit(static_cast<unsigned char>(text[at]))) {
      if (m < 1000000) m = m * 10 + (text[at] - '0');
      at++;
    }
  }
  n = static_cast<int>(value);
  mode = static_cast<int>(m);
  return at;
}

// A format from configuration is used only when it holds exactly one integer conversion
// (flags, width and precision allowed) and otherwise plain text or "%%".
bool IsSafeIntegerFormat(const char* format) {
  int conversions = 0;
  for (const char* c = format; *c; c++) {
    if (*c != '%') continue;
    c++;
    if (*c == '%') continue;
    while (*c && std::strchr("-+ #0", *c)) c++;
    while (std::isdigit(static_cast<unsigned char>(*c))) c++;
    if (*c == '.') {
      c++;
      while (std::isdigit(static_cast<unsigned char>(*c))) c++;
    }
    // Rejects a format that ends inside a conversion, and also "%s", "%ld" and "%*d": the caller
    // passes a single int, so any other argument type or count would make snprintf read something
    // that was not given.
    if (!*c || !std::strchr("diuxXo", *c)) return false;
    conversions++;
  }
  return conversions == 1;
}

}  // namespace

RadioPauses ReadRadioPauses(const ParamEntry& channelClass) {
  RadioPauses pauses;
  pauses.afterWord = ValueOf(channelClass, "pauseAfterWord");
  pauses.inNumber = ValueOf(channelClass, "pauseInNumber");
  pauses.afterNumber = ValueOf(channelClass, "pauseAfterNumber");
  pauses.inUnitList = ValueOf(channelClass, "pauseInUnitList");
  pauses.afterUnitList = ValueOf(channelClass, "pauseAfterUnitList");
  return pauses;
}

RStringCT RadioSentence::Joined() const {
  std::string text;
  for (int i = 0; i < words_.Size(); i++) {
    if (i > 0) text += ' ';
    text += words_[i].word.CStr();
  }
  return RStringCT(text.c_str());
}

const char* SentenceConditionName(int index) {
  return index >= 0 && index < SentenceContext::kConditionCount ? kConditionNames[index] : "";
}

// The array holds pairs of a name and a weight expression. Under "versions" the name is a
// sub-class of this sentence; under "sentences", read only when "versions" is no array, it is
// another sentence of the protocol, which is drawn from in turn. The result is null when nothing
// can be chosen.
ParamEntryPtr SelectSentenceVariant(const SentenceContext* context, const ParamEntry& sentence, float r, int depth) {
  bool sentencesMode = false;
  ParamEntryPtr variants = sentence.FindEntry("versions");
  if (variants.IsNull() || !variants->IsArray()) {
    variants = sentence.FindEntry("sentences");
    sentencesMode = true;
  }
  if (variants.IsNull() || !variants->IsArray()) return ParamEntryPtr();
  const int size = variants->GetSize();
  if (size % 2 != 0) {
    LogMessage("Sentence %s - size of variants should be even", sentence.GetName().CStr());
    return ParamEntryPtr();
  }
  const int pairs = size / 2;
  if (pairs == 0) return ParamEntryPtr();
  // Each condition is asked of the context at most once.
  float conditions[SentenceContext::kConditionCount] = {};
  bool asked[SentenceContext::kConditionCount] = {};
  AutoArray<float> weights;
  float sum = 0.0f;
  for (int i = 0; i < pairs; i++) {
    const RStringCT text = (*variants)[2 * i + 1].GetValue();
    SimpleExpression expression;
    float weight = 0.0f;
    if (!expression.Compile(text.CStr(), kConditionNames, SentenceContext::kConditionCount)) {
      LogMessage("Error in expression %s - sentence %s", text.CStr(), sentence.GetName().CStr());
    } else {
      const AutoArray<int32_t>& used = expression.GetUsedInputs();
      for (int u = 0; u < used.Size(); u++) {
        const int c = used[u];
        if (c < 0 || c >= SentenceContext::kConditionCount || asked[c]) continue;
        asked[c] = true;
        // Without a context every condition reads as 0, so constant weights still work.
        conditions[c] = context ? context->Condition(c) : 0.0f;
      }
      if (!expression.Evaluate(weight, conditions, SentenceContext::kConditionCount)) weight = 0.0f;
    }
    // Added even when the expression failed, with weight 0, so that weights[i] keeps matching pair
    // i.
    weights.Add(weight);
    sum += weight;
  }
  // Written as a negated comparison so that a NaN sum is refused along with zero and negative
  // ones.
  if (!(sum > 0.0f)) return ParamEntryPtr();
  // With weights 1, 0, 3 and r = 0.5, t starts at 2; the first variant leaves 1, the second is
  // skipped, and the loop ends with the last one chosen by default. With r = 0.25, t falls to 0 at
  // the first, which is taken.
  float t = sum * r;
  int chosen = pairs - 1;
  for (int i = 0; i < pairs - 1; i++) {
    // A variant of no weight is never the one chosen, whatever the draw.
    if (!(weights[i] > 0.0f)) continue;
    t -= weights[i];
    if (t <= 0.0f) {
      chosen = i;
      break;
    }
  }
  const RStringCT name = (*variants)[2 * chosen].GetValue();
  if (name.IsEmpty()) return ParamEntryPtr();
  if (sentencesMode) return FindSentenceVariant(context, name.CStr(), depth + 1);
  const ParamEntryPtr variant = sentence.FindEntry(name.CStr());
  return variant.NotNull() && variant->IsClass() ? variant : ParamEntryPtr();
}

ParamEntryPtr FindSentenceVariant(const SentenceContext* context, const char* name, int depth) {
  // Ends the recursion when "sentences" entries refer to each other in a circle.
  if (depth >= kSentenceSelectDepth) {
    LogMessage("Sentence %s: selection stopped at a depth of %d", name, kSentenceSelectDepth);
    return ParamEntryPtr();
  }
  const ParamEntryPtr protocol = context ? context->Protocol() : ParamEntryPtr();
  if (protocol.IsNull() || !protocol->IsClass()) return ParamEntryPtr();
  const ParamEntryPtr sentence = protocol->FindEntry(name);
  if (sentence.IsNull() || !sentence->IsClass()) return ParamEntryPtr();
  return SelectSentenceVariant(context, *sentence, GRandGen.RandomValue(), depth);
}

// Appends the variant's words to those already present. The words class is set even when the
// variant has no "speech" array.
void BuildSpeech(RadioSentence& words, const SentenceParams& params, const RadioPauses& pauses,
                 const ParamEntry& variant) {
  if (const ParamEntryPtr wordsClass = variant.FindEntry("wordsClass");
      wordsClass.NotNull() && !wordsClass->IsClass() && !wordsClass->IsArray()) {
    words.SetWordsClass(wordsClass->GetValue());
  }
  const ParamEntryPtr speech = variant.FindEntry("speech");
  if (speech.NotNull() && speech->IsArray()) {
    for (int i = 0; i < speech->GetSize(); i++) {
      const RStringCT item = (*speech)[i].GetValue();
      const char* text = item.CStr();
      if (!text || !*text || text[0] == '\'') continue;
      // Returns at once, so a sentence ended this way gets no closing "xmit" word.
      if (std::strcmp(text, "%q") == 0) return;
      int n = 0, mode = 1;
      if (ParsePlaceholder(text, n, mode) > 0) {
        // Placeholders count from 1, parameters from 0. One that names no parameter adds nothing
        // and is not spoken literally.
        if (n >= 1 && n <= params.Size() && params[n - 1]) params[n - 1]->AddWords(words, pauses, mode);
        continue;
      }
      words.Add(text, pauses.afterWord);
    }
  }
  words.Add("xmit", 0.0f);
}

// Letters and digits become one word each, regardless of case: "A-10" gives alpha, one2, zero2.
// Listed punctuation is passed over silently; any other character, a space included, is logged and
// skipped.
void SpellText(RadioSentence& words, const char* text, float finalPause, const RadioPauses& pauses) {
  bool any = false;
  for (const char* c = text; c && *c; c++) {
    const int ch = std::tolower(static_cast<unsigned char>(*c));
    const char* word = nullptr;
    if (ch >= '0' && ch <= '9') {
      word = kDigitWords[ch - '0'];
    } else if (ch >= 'a' && ch <= 'z') {
      word = kLetterWords[ch - 'a'];
    } else if (std::strchr("!(),-.:;?", ch)) {
      continue;
    } else {
      LogMessage("Character");
      continue;
    }
    words.Add(word, pauses.inNumber);
    any = true;
  }
  // The last word's pause inside the text is replaced by the closing one. Without the check, a
  // text that gave no words would alter the pause of a word added earlier.
  if (any) words.SetLastPause(finalPause);
}

// Up to 100 the number is said in words, above that digit by digit: 250 gives two2, five2, zero2.
// Zero adds no word.
void SayNumber(int n, RadioSentence& words, float finalPause, const RadioPauses& pauses) {
  if (n < 0) {
    LogMessage("Unexpected number");
    return;
  }
  if (n >= 101) {
    SpellText(words, std::to_string(n).c_str(), finalPause, pauses);
  } else if (n == 100) {
    words.Add("hundred", finalPause);
  } else if (n >= 20) {
    const int units = n % 10;
    // For 45 this takes index 2, "forty", with the short pause, then "five" with the final one;
    // for 40 "forty" is the last word and carries the final pause itself.
    words.Add(kTensWords[n / 10 - 2], units != 0 ? pauses.inNumber : finalPause);
    if (units != 0) words.Add(kNumberWords[units - 1], finalPause);
  } else if (n >= 1) {
    words.Add(kNumberWords[n - 1], finalPause);
  }
}

// A null or refused format falls back to plain decimal. 7 with "%03d" gives "007"; a result longer
// than 31 characters is cut.
RStringCT FormatSentenceNumber(int n, const char* format) {
  char text[32];
  if (format && IsSafeIntegerFormat(format)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof(text), format, n);
#pragma GCC diagnostic pop
  } else {
    std::snprintf(text, sizeof(text), "%d", n);
  }
  return RStringCT(text);
}

void SayFormattedNumber(int mode, RadioSentence& words, int n, float finalPause, const RadioPauses& pauses,
                        const char* format) {
  // Mode 2 says the value and ignores the format: 45 is "forty", "five". Every other mode spells
  // the formatted text, giving four2, five2.
  if (mode == 2) {
    SayNumber(n, words, finalPause, pauses);
    return;
  }
  SpellText(words, FormatSentenceNumber(n, format).CStr(), finalPause, pauses);
}

void SentenceParamNumber::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  SayFormattedNumber(mode, words, value_, pauses.afterNumber, pauses, format_.CStr());
}

RStringCT SentenceParamNumber::GetText(int mode) const { return FormatSentenceNumber(value_, format_.CStr()); }

// Spells the formatted value whatever the mode, unlike SentenceParamNumber.
void SentenceParamFormat::AddWords(RadioSentence& words, const RadioPauses& pauses, int) const {
  SpellText(words, FormatSentenceNumber(value_, format_.CStr()).CStr(), pauses.afterNumber, pauses);
}

RStringCT SentenceParamFormat::GetText(int) const { return FormatSentenceNumber(value_, format_.CStr()); }

// The bearing is in tens of degrees clockwise from north, 0 to 35, and the distance in tenths of
// the input unit. East 100, north 0 gives 9 and 10; east -100 gives -9, which wraps to 27.
SentenceRelativePosition RelativePositionOf(float east, float north) {
  SentenceRelativePosition position;
  // atan2 lies within [-pi, pi], so the bearing within [-18, 18].
  position.bearing = static_cast<int>(std::lround(std::atan2(east, north) * 5.729577791868206));
  if (position.bearing < 0) position.bearing += 36;
  position.distance = static_cast<int>(std::lround(std::sqrt(east * east + north * north) * 0.1f));
  return position;
}

void SentenceParamSpelled::AddWords(RadioSentence& words, const RadioPauses& pauses, int mode) const {
  SpellText(words, text_.CStr(), pauses.afterNumber, pauses);
}

RStringCT FormatSentenceText(const char* text, const SentenceParams& params) {
  constexpr size_t kLimit = 2047;
  std::string out;
  for (const char* c = text; c && *c && out.size() < kLimit;) {
    int n = 0, mode = 1;
    if (const int taken = ParsePlaceholder(c, n, mode); taken > 0) {
      c += taken;
      if (n >= 1 && n <= params.Size() && params[n - 1]) {
        const RStringCT value = params[n - 1]->GetText(mode);
        const size_t length = std::strlen(value.CStr());
        // A value that does not fit whole is left out, not cut, and scanning goes on. Inserted
        // text is not scanned again, so a placeholder inside a value stays literal.
        if (out.size() + length <= kLimit) out += value.CStr();
      }
      continue;
    }
    out += *c++;
  }
  return RStringCT(out.c_str());
}

namespace {
char32_t UpperOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  // Code point 0xF7 is the division sign, inside the range but not a letter. The range stops
  // before 0xFF, whose capital does not lie 0x20 below it.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // 0x3C2 is the final sigma; 0x20 below it there is no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// Writes one, two or three bytes by the size of the code point: 0x416 becomes 0xD0 0x96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

RStringCT ToUpperText(const RStringCT& text) {
  std::string out;
  const unsigned char* c = reinterpret_cast<const unsigned char*>(text.CStr() ? text.CStr() : "");
  while (*c) {
    // Two-byte sequences hold every letter raised here; others are copied as they are.
    if (*c < 0x80) {
      AppendUtf8(out, UpperOf(*c));
      // The second byte is tested before both are consumed. A lead byte right before the
      // terminator fails that test and is copied alone, so the scan cannot step past the end.
      c++;
    } else if ((c[0] & 0xE0) == 0xC0 && (c[1] & 0xC0) == 0x80) {
      AppendUtf8(out, UpperOf(static_cast<char32_t>(((c[0] & 0x1F) << 6) | (c[1] & 0x3F))));
      c += 2;
    } else {
      out += static_cast<char>(*c++);
    }
  }
  return RStringCT(out.c_str());
}
