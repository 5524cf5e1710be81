/*
 * Works out which lip file belongs to a sound, whether it exists, and turns its text into timed
 * mouth phases. A speaking head enters through SpeakerLips: the sound name becomes a lip file
 * name, LipFileLookup tells what is known about that file, and LipSyncInfo loads it or gives up.
 * Read cuts the text into pieces, and ParsePiece keeps those that hold an entry or the frame
 * length. The number readers return the position after the number, or null when there is none.
 */
#include "sim/effects/sounds/lip_sync.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) p++;
  return p;
}

// A float as "%f" reads it (blanks skipped, an optional sign), in the C locale.
const char* ParseFloat(const char* p, const char* end, float& out) {
  p = SkipBlanks(p, end);
  // from_chars takes no leading plus, so it is stepped over here; a second sign is refused, or
  // "+-5" would read as -5.
  if (p < end && *p == '+') {
    p++;
    if (p < end && (*p == '-' || *p == '+')) return nullptr;
  }
  const std::from_chars_result r = std::from_chars(p, end, out, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: as the C library, the largest value or 0.
    const char* q = p;
    const bool negative = q < end && *q == '-';
    // The wider type tells the two cases apart: 1e50 becomes infinity, 1e-60 becomes 0.
    double d = 0.0;
    const std::from_chars_result wide = std::from_chars(p, end, d, std::chars_format::general);
    if (wide.ec == std::errc()) {
      out = static_cast<float>(std::fabs(d) > 1.0 ? (negative ? -HUGE_VALF : HUGE_VALF) : 0.0);
      return wide.ptr;
    }
    out = negative ? -HUGE_VALF : HUGE_VALF;
    return r.ptr;
  }
  return r.ec == std::errc() ? r.ptr : nullptr;
}

// An int as "%d" reads it; values beyond the int range saturate.
const char* ParseInt(const char* p, const char* end, int& out) {
  p = SkipBlanks(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p >= end || *p < '0' || *p > '9') return nullptr;
  long long v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) {
    // Further digits are consumed but no longer added once v has passed the int range, so a long
    // run of digits cannot overflow it: 99999999999 stops at 9999999999 and then saturates.
    if (v <= static_cast<long long>(INT_MAX) + 1) v = v * 10 + (*p - '0');
  }
  if (negative) v = -v;
  out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
  return p;
}

}  // namespace

LipPresence LipFileLookup::Presence(const char* lipName) {
  if (!lipName || !*lipName) return LipUndecided;
  // The banks are asked first, so a file in a bank counts as present even when the kept answer
  // says absent.
  if (IsInBankData(lipName)) return LipPresent;
  if (std::strcmp(name.CStr() ? name.CStr() : "", lipName) == 0) {
    if (answered) return present ? LipPresent : LipAbsent;
    return LipUndecided;
  }
  name = RStringCT(lipName);
  answered = false;
  present = false;
  return LipUndecided;
}

RStringCT LipSyncInfo::LipFileName(const char* sound) {
  // An absolute disk path is not a name of the data.
  if (!sound || !*sound || *sound == '/') return RStringCT();
  std::string name(sound, strnlen(sound, kMaxSoundName));
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  const size_t slash = name.find_last_of('\\');
  const size_t dot = name.find_last_of('.');
  // A dot before the last separator belongs to a folder: "a.b/hello" gives "a.b\hello.lip", not
  // "a.lip".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  name += ".lip";
  RStringCT safe;
  if (!SafeBankRelativeName(name.c_str(), safe)) return RStringCT();
  return safe;
}

bool LipSyncInfo::CanLipSync(const char* sound, LipPresence mode) {
  // Without a lip file the sound is spoken all the same.
  const RStringCT name = LipFileName(sound);
  if (name.IsEmpty() || mode == LipAbsent) return true;
  if (mode == LipUndecided && !BankOrDiskFileExists(name.CStr())) return true;
  QIFStreamB in;
  in.OpenBankOrFile(name.CStr());
  return !in.fail();
}

void LipSyncInfo::Clear() {
  entries_.Clear();
  current_ = 0;
  elapsed_ = 0.0f;
  frame_ = 0.0f;
  invFrame_ = 0.0f;
  hasFrame_ = false;
}

bool LipSyncInfo::Load(const char* sound, LipPresence mode, float startValue) {
  // Stored before the early returns, and Clear leaves it alone, so it holds even when nothing is
  // loaded.
  startValue_ = startValue;
  if (!sound || !*sound) return false;
  const RStringCT name = LipFileName(sound);
  if (name.IsEmpty() || mode == LipAbsent) return false;
  // Cleared ahead of the existence test, so that a missing file leaves an empty record, not the
  // last sound's phases.
  Clear();
  if (mode == LipUndecided && !BankOrDiskFileExists(name.CStr())) return true;
  QIFStreamB in;
  in.OpenBankOrFile(name.CStr());
  if (!in.fail()) Read(in);
  current_ = 0;
  elapsed_ = 0.0f;
  return true;
}

void LipSyncInfo::Read(QIStream& in) {
  char piece[kMaxLinePiece + 1];
  for (;;) {
    int length = 0;
    bool more = false;
    for (;;) {
      const int c = in.GetByte();
      if (c < 0) break;
      // Set for a line end too, so an empty line (as between "\r" and "\n") is not mistaken for
      // the end of the input.
      more = true;
      if (c == '\n' || c == '\r') break;
      piece[length++] = static_cast<char>(c);
      if (length == kMaxLinePiece) break;
    }
    if (!more) break;
    piece[length] = 0;
    ParsePiece(piece, length);
  }
}

void LipSyncInfo::Read(const char* text, size_t size) {
  QIStrStream in(text, static_cast<uint32_t>(size));
  Read(in);
}

void LipSyncInfo::ParsePiece(const char* piece, int length) {
  const char* end = piece + length;
  // "%f, %d": the comma right after the number, then any blanks (none too).
  float time = 0.0f;
  if (const char* p = ParseFloat(piece, end, time); p && p < end && *p == ',') {
    int phase = 0;
    if (ParseInt(p + 1, end, phase)) {
      entries_.Add(LipSyncEntry{time, phase});
      return;
    }
  }
  // "frame = %f". A zero frame keeps the inverse at 0 rather than dividing by it; a negative
  // or non-finite length is ignored.
  static constexpr char kFrame[] = "frame";
  constexpr int kFrameLength = sizeof(kFrame) - 1;
  if (length < kFrameLength || std::memcmp(piece, kFrame, kFrameLength) != 0) return;
  const char* p = SkipBlanks(piece + kFrameLength, end);
  if (p >= end || *p != '=') return;
  float frame = 0.0f;
  // The negated comparison also turns away NaN, which fails it.
  if (!ParseFloat(p + 1, end, frame) || !(frame >= 0.0f) || !std::isfinite(frame)) return;
  frame_ = frame;
  invFrame_ = frame > 0.0f ? 1.0f / frame : 0.0f;
  hasFrame_ = true;
}

LipPresence SpeakerLips::PresenceOf(const char* sound) {
  const RStringCT name = LipSyncInfo::LipFileName(sound);
  const LipPresence mode = lookup.Presence(name.CStr());
  // Presence does not remember an empty name, so an answer stored for it would attach to the
  // previous name. The mode returned is the one from before the lookup: undecided the first time,
  // known on the next call.
  if (mode == LipUndecided && !name.IsEmpty()) lookup.SetAnswer(BankOrDiskFileExists(name.CStr()));
  return mode;
}

bool SpeakerLips::CanLipSync(const char* sound) { return LipSyncInfo::CanLipSync(sound, PresenceOf(sound)); }

void SpeakerLips::Start(const char* sound, float startValue) {
  if (!record.Load(sound, PresenceOf(sound), startValue)) record.Clear();
  speaking = true;
}
