#include "config/files/param_text_parser.hpp"

#include <cctype>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "config/files/param_bin.hpp"
#include "config/tree/param_entry.hpp"
#include "config/files/param_file.hpp"
#include "config/tree/param_value.hpp"
#include "config/tree/service_functions.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/io/qi_preprocessed_stream.hpp"
#include "core/io/qi_stream.hpp"
#include "core/memory/mem_alloc.hpp"
#include "core/strings/rstring.hpp"

namespace {
// ASCII bytes are classified inline (the same sets as the C locale); bytes from 0x80 up go to
// the library so that the result never differs from std::isspace / std::isalnum.
constexpr uint8_t kSpaceClass = 1;
constexpr uint8_t kIdentClass = 2;
struct AsciiClasses {
  uint8_t of[0x80] = {};
  constexpr AsciiClasses() {
    for (int c = '\t'; c <= '\r'; c++) of[c] |= kSpaceClass;
    of[static_cast<int>(' ')] |= kSpaceClass;
    for (int c = 'a'; c <= 'z'; c++) of[c] |= kIdentClass;
    for (int c = 'A'; c <= 'Z'; c++) of[c] |= kIdentClass;
    for (int c = '0'; c <= '9'; c++) of[c] |= kIdentClass;
    of[static_cast<int>('_')] |= kIdentClass;
  }
};
constexpr AsciiClasses kAscii;

inline bool IsSpace(int c) {
  if (static_cast<unsigned>(c) < 0x80) return (kAscii.of[c] & kSpaceClass) != 0;
  return c >= 0 && std::isspace(c) != 0;
}
inline bool IsIdentChar(int c) {
  if (static_cast<unsigned>(c) < 0x80) return (kAscii.of[c] & kIdentClass) != 0;
  return c >= 0 && std::isalnum(c) != 0;
}
// The terminators of one ReadToken call as a table, so that each byte is one load.
struct ByteSet {
  bool member[256] = {};
  constexpr explicit ByteSet(const char* bytes) {
    for (const char* p = bytes; *p; p++) Add(static_cast<unsigned char>(*p));
  }
  // The end of input (-1) and NUL are never members.
  constexpr bool Has(int c) const { return c > 0 && c < 256 && member[c]; }
  constexpr bool HasByte(uint8_t c) const { return member[c]; }
  constexpr void Add(unsigned char c) {
    if (c != 0) member[c] = true;
  }
};

// A few bytes listed for the block scans (below): up to kMax of them, or none listed (`count`
// -1) for a longer set, which is then scanned a byte at a time.
struct ByteList {
  static constexpr int kMax = 8;
  uint8_t bytes[kMax] = {};
  int count = 0;
  constexpr void Add(unsigned char c) {
    if (c == 0 || count < 0) return;
    for (int i = 0; i < count; i++) {
      if (bytes[i] == c) return;
    }
    if (count == kMax) {
      count = -1;
      return;
    }
    bytes[count++] = c;
  }
};

// Runs of bytes are found 16 at a time where the processor can. A block scan passes whole
// blocks whose bytes all surely belong to the run and stops at the first byte that may not. When
// that byte surely does not belong to the run either, the scan says the run is settled there;
// otherwise (bytes from 0x80 up, which go to the C library's tests, are never judged by a block
// scan of spaces or identifier characters) the byte loop of the caller decides from there with
// the exact test, so that the run is always the one the byte test alone gives. Only bytes inside
// the window are read.
struct BlockStop {
  uint32_t passed = 0;   // bytes surely in the run
  bool settled = false;  // the byte after them surely ends it
};
#if defined(__SSE2__)
// Lanes of bytes from lo to hi (unsigned).
inline __m128i InRange(__m128i b, uint8_t lo, uint8_t hi) {
  const __m128i x = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(static_cast<char>(hi - lo))), x);
}
inline __m128i Equal(__m128i b, uint8_t c) { return _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(c))); }

// The whole blocks passed from `bytes`, where `lanes` marks the bytes that surely belong to the
// run. With `exactAscii` the lanes are the exact test for bytes below 0x80, so a run that stops
// at such a byte is settled; else (`exactAscii` false) the lanes are exact for every byte.
// The stop is found from the masks alone (no byte is read again), so the common short run is
// one load, a few compares and a bit scan, with no branch on the bytes themselves.
template <bool exactAscii, class Lanes>
inline __attribute__((always_inline)) BlockStop BlockRun(const uint8_t* bytes, uint32_t available, Lanes lanes) {
  uint32_t n = 0;
  while (available - n >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n));
    const unsigned kept = static_cast<unsigned>(_mm_movemask_epi8(lanes(block)));
    if (kept != 0xFFFFu) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(~kept));
      bool settled = true;
      if constexpr (exactAscii) settled = ((static_cast<unsigned>(_mm_movemask_epi8(block)) >> at) & 1u) == 0;
      return BlockStop{n + at, settled};
    }
    n += 16;
  }
  return BlockStop{n, false};
}

inline __attribute__((always_inline)) BlockStop SpaceBlocks(const uint8_t* bytes, uint32_t available) {
  return BlockRun<true>(bytes, available,
                        [](__m128i b) { return _mm_or_si128(Equal(b, ' '), InRange(b, '\t', '\r')); });
}
inline __attribute__((always_inline)) BlockStop IdentBlocks(const uint8_t* bytes, uint32_t available) {
  return BlockRun<true>(bytes, available, [](__m128i b) {
    // b | 0x20 lies in a..z exactly for the letters of either case.
    const __m128i letter = InRange(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z');
    return _mm_or_si128(_mm_or_si128(letter, InRange(b, '0', '9')), Equal(b, '_'));
  });
}
inline __attribute__((always_inline)) BlockStop SpaceOrSemicolonBlocks(const uint8_t* bytes, uint32_t available) {
  return BlockRun<true>(bytes, available, [](__m128i b) {
    return _mm_or_si128(_mm_or_si128(Equal(b, ' '), Equal(b, ';')), InRange(b, '\t', '\r'));
  });
}
// Bytes that are none of the listed ones (a set that is not listed passes nothing). The lanes
// are the exact test of every byte for a listed set.
inline __attribute__((always_inline)) BlockStop NoneOfBlocks(const uint8_t* bytes, uint32_t available,
                                                             const ByteList& list) {
  if (list.count <= 0) return BlockStop{};
  return BlockRun<false>(bytes, available, [&list](__m128i b) {
    __m128i hit = Equal(b, list.bytes[0]);
    for (int i = 1; i < list.count; i++) hit = _mm_or_si128(hit, Equal(b, list.bytes[i]));
    return _mm_xor_si128(hit, _mm_set1_epi8(static_cast<char>(0xFF)));
  });
}
#else
inline BlockStop SpaceBlocks(const uint8_t*, uint32_t) { return BlockStop{}; }
inline BlockStop IdentBlocks(const uint8_t*, uint32_t) { return BlockStop{}; }
inline BlockStop SpaceOrSemicolonBlocks(const uint8_t*, uint32_t) { return BlockStop{}; }
inline BlockStop NoneOfBlocks(const uint8_t*, uint32_t, const ByteList&) { return BlockStop{}; }
#endif

constexpr ByteList MakeByteList(const char* bytes) {
  ByteList list;
  for (const char* p = bytes; *p; p++) list.Add(static_cast<unsigned char>(*p));
  return list;
}
constexpr ByteList kQuoteStops = MakeByteList("\"\n\r");
}  // namespace

// The terminators of a token, and the bytes that end a run of its bytes: the terminators and
// the line ends (also as a list, for the block scans).
struct ParamTextParser::TokenEnds {
  ByteSet ends;
  ByteSet stops;
  ByteList stopList;
  constexpr explicit TokenEnds(const char* terminators)
      : ends(terminators), stops(terminators), stopList(MakeByteList(terminators)) {
    stops.Add('\n');
    stops.Add('\r');
    stopList.Add('\n');
    stopList.Add('\r');
  }
};

namespace {
// The terminator sets of the parser's own token reads, made once.
constexpr ParamTextParser::TokenEnds kValueEnds(";}\r\n");
constexpr ParamTextParser::TokenEnds kItemEnds(",;}");
constexpr ParamTextParser::TokenEnds kEnumEnds(",}");
constexpr ParamTextParser::TokenEnds kExecEnds(")");
constexpr ParamTextParser::TokenEnds kLineEnds("\n");
constexpr ParamTextParser::TokenEnds kNumberEnds(" \t\n\r");
// A byte for "%c" in messages (the end of input and NUL print as a space).
int Shown(int c) { return c > 0 ? c : ' '; }

void Clear(ParamTextParser::TokenBuffer& buffer) {
  if (buffer.Size() != 0) buffer.Resize(0);
}
// Appends the first n of the `available` bytes at `bytes` (nothing when the buffer cannot grow
// that far): one copy for the run. A short run with 16 readable bytes is copied as 16 and the
// count set back, so that every short token costs the same copy, whatever its length.
void Append(ParamTextParser::TokenBuffer& buffer, const uint8_t* bytes, uint32_t n, uint32_t available) {
  constexpr uint32_t kBlock = 16;
  if (n == 0) return;
  if (n < kBlock && available >= kBlock && buffer.Size() <= INT32_MAX - static_cast<int>(kBlock)) {
    const int size = buffer.Size();
    buffer.AddRange(reinterpret_cast<const char*>(bytes), static_cast<int>(kBlock));
    if (buffer.Size() == size + static_cast<int>(kBlock)) {
      buffer.Resize(size + static_cast<int>(n));
      return;
    }
  }
  if (n > static_cast<uint32_t>(INT32_MAX - buffer.Size())) return;
  buffer.AddRange(reinterpret_cast<const char*>(bytes), static_cast<int>(n));
}

// Passes the bytes for which keep(byte) holds, a window at a time, appending them to `buffer`
// when one is given. True when it stopped before another byte (which stays unread), false at the
// end of the data.
// `blocks(bytes, available)` is the block scan of the run (BlockStop). Inlined into each caller,
// so that the block scan is the caller's own straight-line code.
template <class Keep, class Blocks>
inline __attribute__((always_inline)) bool PassRun(QIStream& in, ParamTextParser::TokenBuffer* buffer, Keep keep,
                                                   Blocks blocks) {
  for (;;) {
    uint32_t available = 0;
    const uint8_t* bytes = in.PeekWindow(available);
    if (available == 0) return false;
    const BlockStop stop = blocks(bytes, available);
    uint32_t n = stop.passed;
    if (!stop.settled) {
      while (n < available && keep(bytes[n])) n++;
    }
    if (buffer) Append(*buffer, bytes, n, available);
    in.Skip(n);
    if (n < available) return true;
  }
}
template <class Keep>
bool PassRun(QIStream& in, ParamTextParser::TokenBuffer* buffer, Keep keep) {
  return PassRun(in, buffer, keep, [](const uint8_t*, uint32_t) { return BlockStop{}; });
}

// The text of the buffer, NUL-terminated (the NUL is not counted): written into the spare
// storage after the bytes when there is some, else added and taken off the count again.
const char* Text(ParamTextParser::TokenBuffer& buffer) {
  if (buffer.Size() < buffer.MaxSize()) {
    buffer.Data()[buffer.Size()] = '\0';
    return buffer.Data();
  }
  buffer.Add('\0');
  buffer.Resize(buffer.Size() - 1);
  return buffer.Data();
}

// How a token becomes a value. `text` points into the token buffer (or into `evaluated`) and
// is valid until that buffer is next written: the value is used at once.
struct TokenValue {
  enum Kind { kText, kInt, kFloat, kExpression } kind = kText;
  int i = 0;
  float f = 0.0f;
  const char* text = "";
  RStringCT evaluated;  // holds the result of "__EVAL"
};

// A plain decimal integer of at most nine digits (optional sign): the value strtoll gives,
// without the library call. Anything else is left to ScanParamInt.
bool ScanShortDecimal(const char* text, int& value) {
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  int v = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    if (++digits > 9) return false;
    v = v * 10 + (*p - '0');
  }
  if (digits == 0 || *p != 0) return false;
  value = negative ? -v : v;
  return true;
}

// A plain decimal fraction ("0.25", "-12.5", "5.", ".5": optional sign, digits around one
// point, at least one digit) whose digits, point removed, make an integer m of at most 2^24 and
// whose fraction has at most 10 digits; or such digits, with or without the point, and an
// exponent of one or two digits ("5e-3", "1.5E+2"), the power of ten the number then has
// (exponent less fraction digits) from -10 to 10. Both m and 10^k (k <= 10) are exact floats,
// so their quotient or product, rounded once, is the correctly rounded value strtof gives.
// Anything else is left to ScanParamFloat. No such text is an integer for ScanParamInt (the
// point or the exponent ends its number), so this may be asked first.
bool ScanShortFraction(const char* text, float& value) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  uint32_t m = 0;
  int digits = 0;
  int fraction = -1;  // digits after the point; -1 before the point
  for (;; p++) {
    if (*p >= '0' && *p <= '9') {
      m = m * 10 + static_cast<uint32_t>(*p - '0');
      if (m > (1u << 24)) return false;
      digits++;
      if (fraction >= 0 && ++fraction > 10) return false;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  int power = fraction < 0 ? 0 : -fraction;
  if (*p == 'e' || *p == 'E') {
    p++;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+') p++;
    int exponent = 0;
    int exponentDigits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
      if (++exponentDigits > 2) return false;
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponentDigits == 0) return false;
    power += negativeExponent ? -exponent : exponent;
    if (power < -10 || power > 10) return false;
  } else if (fraction < 0) {
    return false;
  }
  if (*p != 0) return false;
  const float v = power < 0 ? static_cast<float>(m) / kPowers[-power] : static_cast<float>(m) * kPowers[power];
  value = negative ? -v : v;
  return true;
}

// Fills `v` from the token. The token text is not copied: `v.text` points at it.
void ClassifyToken(TokenValue& v, const char* token, bool quoted, bool expression, Evaluator* evaluator) {
  v.text = token;
  if (expression) {
    v.kind = TokenValue::kExpression;
    return;
  }
  v.kind = TokenValue::kText;
  if (quoted) return;
  if (token[0] == '_' && std::strncmp(token, "__EVAL", 6) == 0) {
    if (evaluator) v.evaluated = evaluator->EvaluateString(token + 6);
    v.text = v.evaluated.CStr();
  }
  const char* text = v.text;
  if (!text) return;
  // Most texts (names, words) cannot be numbers: only a sign, a digit, "." or the "db" prefix
  // starts one, so the trial conversions are skipped for everything else.
  const char first = text[0];
  const bool mayBeNumber = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.' ||
                           (first == 'd' && text[1] == 'b');
  if (!mayBeNumber) return;
  if (ScanShortDecimal(text, v.i)) {
    v.kind = TokenValue::kInt;
  } else if (ScanShortFraction(text, v.f)) {
    v.kind = TokenValue::kFloat;
  } else if (ScanParamInt(text, v.i)) {
    v.kind = TokenValue::kInt;
  } else if (ScanParamFloat(text, v.f)) {
    v.kind = TokenValue::kFloat;
  }
}

// The interned text of a text value, through the reader's cache of recent texts (null for the
// other kinds). Measured: a quoted text may hold a NUL, where the value's text ends.
template <class Texts>
const RStringPooled* TextOf(Texts& texts, const TokenValue& value) {
  if (value.kind != TokenValue::kText || !value.text) return nullptr;
  return &texts.Intern(value.text, static_cast<uint32_t>(std::strlen(value.text)));
}

// The entry is made without a name and then given the interned one. Texts and expressions are
// attached to `file` when there is one (numbers have no file). `text`, when given, is the
// interned text of a text value.
ParamEntry* MakeEntry(const RStringPooled& name, const TokenValue& v, ParamFile* file, const RStringPooled* text) {
  ParamEntry* entry;
  switch (v.kind) {
    case TokenValue::kInt: entry = new ParamValueInt(nullptr, v.i); break;
    case TokenValue::kFloat: entry = new ParamValueFloat(nullptr, v.f); break;
    case TokenValue::kExpression: {
      auto* value = new ParamValueExpression(nullptr, v.text);
      if (file) value->ParamRawValueExpression::SetFile(file);
      entry = value;
      break;
    }
    default: {
      auto* value = text ? new ParamValueText(nullptr, *text) : new ParamValueText(nullptr, v.text);
      if (file) value->ParamRawValue::SetFile(file);
      entry = value;
      break;
    }
  }
  entry->SetName(name);
  return entry;
}

IParamArrayValue* MakeItem(const TokenValue& v, ParamFile* file, const RStringPooled* text) {
  switch (v.kind) {
    case TokenValue::kInt: return new ParamArrayValueSpec<ParamRawValueInt>(v.i);
    case TokenValue::kFloat: return new ParamArrayValueSpec<ParamRawValueFloat>(v.f);
    case TokenValue::kExpression: {
      auto* item = new ParamArrayValueSpec<ParamRawValueExpression>(v.text);
      if (file) item->ParamRawValueExpression::SetFile(file);
      return item;
    }
    default: {
      auto* item = text ? new ParamArrayValueSpec<ParamRawValue>(*text) : new ParamArrayValueSpec<ParamRawValue>(v.text);
      if (file) item->ParamRawValue::SetFile(file);
      return item;
    }
  }
}

// The items of one list while it is read: kept inline and moved into the array once, at its
// exact size, instead of growing the array's own table and shrinking it again at the end. The
// items are held as plain pointers until then (every one of them reaches the array, which takes
// the only reference), so that each costs one count of its references, not three.
class PendingItems {
public:
  explicit PendingItems(ParamRawArray& array) : array_(array) {}
  // Whatever was read goes into the array, also when the list failed half-way.
  ~PendingItems() { Flush(); }
  PendingItems(const PendingItems&) = delete;
  PendingItems& operator=(const PendingItems&) = delete;
  void Add(IParamArrayValue* item) { items_.Add(item); }
  void Flush() {
    if (items_.Size() == 0) return;
    array_.ReserveItems(array_.GetItemCountRaw() + items_.Size());
    for (int i = 0; i < items_.Size(); i++) array_.AppendItem(items_[i]);
    items_.Resize(0);
  }

private:
  ParamRawArray& array_;
  AutoArray<IParamArrayValue*, MemAllocLocal<IParamArrayValue*, 32>> items_;
};

// The n bytes at a and b are equal (short texts: no library call).
inline bool SameBytes(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Deletes an entry that was never added to a class.
void Discard(ParamEntry* entry) {
  if (ParamClass* cls = entry->GetClassInterface()) cls->ClearLinks();
  delete entry;
}
}  // namespace

ParamTextParser::ParamTextParser(QIStream& in, ParamFile* root) : in_(in), root_(root) {
  // The runs are scanned a window at a time: a preprocessed stream may hand out windows that
  // pass line ends, as the location is asked for in the way it then needs (Location).
  if (auto* preprocessed = dynamic_cast<QIPreprocessedStream*>(&in)) preprocessed->SetWideWindows(true);
}

inline __attribute__((always_inline)) int ParamTextParser::Get() {
  stepped_ = false;
  return in_.GetByte();
}

inline __attribute__((always_inline)) void ParamTextParser::Unget(int c) {
  // The byte just read is always inside the current window: stepping back never refills.
  if (c >= 0) {
    in_.StepBack();
    stepped_ = true;
  }
}

inline void ParamTextParser::SkipWhitespace() {
  // Many calls find no whitespace at all: the first byte is tested before any scan.
  uint32_t available = 0;
  const uint8_t* bytes = in_.PeekWindow(available);
  if (available != 0 && !IsSpace(bytes[0])) {
    stepped_ = true;
    return;
  }
  stepped_ = PassRun(in_, nullptr, [](uint8_t c) { return IsSpace(c); },
                     [](const uint8_t* bytes, uint32_t available) { return SpaceBlocks(bytes, available); });
}

void ParamTextParser::SkipWhitespaceAndSemicolons() {
  stepped_ = PassRun(in_, nullptr, [](uint8_t c) { return IsSpace(c) || c == ';'; },
                     [](const uint8_t* bytes, uint32_t available) { return SpaceOrSemicolonBlocks(bytes, available); });
}

RStringCT ParamTextParser::Location(int& line) {
  if (!stepped_) return in_.GetSourceLocation(line);
  // The location of the byte the read position is at: read again, asked, stepped back.
  in_.GetByte();
  RStringCT file = in_.GetSourceLocation(line);
  in_.StepBack();
  return file;
}

void ParamTextParser::SetLocation(const RStringCT& file, int line) {
  if (!stepped_) {
    in_.SetSourceLocation(file, line);
    return;
  }
  in_.GetByte();
  in_.SetSourceLocation(file, line);
  in_.StepBack();
}

void ParamTextParser::Error(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  int line = 0;
  const RStringCT file = Location(line);
  failed_ = true;
  if (root_ && !root_->SyntaxErrorsFatal()) {
    ReportMessage("File %s, line %d: %s", file.CStr(), line, text);
  } else {
    ErrorMessage("File %s, line %d: %s", file.CStr(), line, text);
  }
}

void ParamTextParser::Warning(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  int line = 0;
  const RStringCT file = Location(line);
  ReportMessage("File %s, line %d: %s", file.CStr(), line, text);
}

Evaluator* ParamTextParser::GetEvaluator() const { return root_ ? root_->GetEvaluator() : nullptr; }

void ParamTextParser::ReadIdentifier(TokenBuffer& buffer) {
  Clear(buffer);
  SkipWhitespace();
  stepped_ = PassRun(in_, &buffer, [](uint8_t c) { return IsIdentChar(c); },
                     [](const uint8_t* bytes, uint32_t available) { return IdentBlocks(bytes, available); });
}

bool ParamTextParser::ReadToken(TokenBuffer& buffer, const char* terminators, bool& quoted) {
  return ReadToken(buffer, TokenEnds(terminators), quoted);
}

bool ParamTextParser::ReadToken(TokenBuffer& buffer, const TokenEnds& terminators, bool& quoted) {
  Clear(buffer);
  SkipWhitespace();
  int c = Get();
  if (c == '"') {
    quoted = true;
    for (;;) {
      PassRun(in_, &buffer, [](uint8_t b) { return b != '"' && b != '\n' && b != '\r'; },
              [](const uint8_t* bytes, uint32_t available) { return NoneOfBlocks(bytes, available, kQuoteStops); });
      c = Get();
      if (c < 0) return true;
      if (c != '"') {
        if (c == '\n' || c == '\r') Error("Config: End of line encountered after %s", Text(buffer));
        buffer.Add(static_cast<char>(c));
        continue;
      }
      c = Get();
      if (c == '"') {
        buffer.Add('"');
        continue;
      }
      Unget(c);
      SkipWhitespace();
      c = Get();
      if (c != '\\') {
        Unget(c);
        return true;
      }
      c = Get();
      if (c != 'n') {
        Error("Config: Unsupported escape sequence \\%c after %s", Shown(c), Text(buffer));
        return true;
      }
      SkipWhitespace();
      c = Get();
      if (c != '"') {
        Error("Config: '\"' expected after %s", Text(buffer));
        Unget(c);
        return true;
      }
      buffer.Add('\n');
    }
  }
  quoted = false;
  const ByteSet& ends = terminators.ends;
  const ByteSet& stops = terminators.stops;
  for (;;) {
    if (c < 0) break;
    if (ends.Has(c)) {
      Unget(c);
      break;
    }
    if (c == '\n' || c == '\r') {
      // A value may continue on the next line only up to its terminator.
      SkipWhitespace();
      c = Get();
      while (c == '#') {
        if (!ReadLineDirective()) {
          Error("Config: Wrong # directive");
          return false;
        }
        SkipWhitespace();
        c = Get();
      }
      if (ends.Has(c)) {
        Unget(c);
      } else if (c >= 0) {
        Error("Config: '%c' after %s", Shown(c), Text(buffer));
      }
      break;
    }
    buffer.Add(static_cast<char>(c));
    const ByteList& stopList = terminators.stopList;
    PassRun(in_, &buffer, [&stops](uint8_t b) { return !stops.HasByte(b); },
            [&stopList](const uint8_t* bytes, uint32_t available) { return NoneOfBlocks(bytes, available, stopList); });
    c = Get();
  }
  while (buffer.Size() > 0 && IsSpace(static_cast<unsigned char>(buffer[buffer.Size() - 1]))) {
    buffer.Resize(buffer.Size() - 1);
  }
  return buffer.Size() > 0;
}

bool ParamTextParser::ReadLineDirective() {
  TokenBuffer word;
  ReadIdentifier(word);
  if (std::strcmp(Text(word), "line") != 0) return false;
  bool quoted = false;
  TokenBuffer number;
  ReadToken(number, kNumberEnds, quoted);
  int line = 0;
  if (quoted || !ScanParamInt(Text(number), line)) return false;
  // The file name is the rest of this line. It is read without passing the line end, so the
  // line count of the stream is set before the next line starts.
  int c;
  do {
    c = Get();
  } while (c == ' ' || c == '\t');
  TokenBuffer name;
  while (c >= 0 && c != '\n' && c != '\r') {
    name.Add(static_cast<char>(c));
    c = Get();
  }
  Unget(c);
  while (name.Size() > 0 && IsSpace(static_cast<unsigned char>(name[name.Size() - 1]))) name.Resize(name.Size() - 1);
  const char* text = Text(name);
  int length = name.Size();
  if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
    text++;
    length -= 2;
  }
  SetLocation(RStringCT(text, length), line > INT32_MIN ? line - 1 : line);
  return true;
}

const RStringPooled& ParamTextParser::Name(TokenBuffer& buffer) {
  // Identifiers hold no NUL, so the buffer's length is the name's.
  return names_.Intern(Text(buffer), static_cast<uint32_t>(buffer.Size()));
}

void ParamTextParser::AddMember(ParamClass& cls, ParamEntry* entry) {
  if (!cls.AddNewEntry(entry)) {
    Error("%s: Member already defined.", cls.GetContext(entry->GetName().CStr()).CStr());
    // Reported as fatal; when the handler returns the first definition stays.
    failed_ = false;
    Discard(entry);
    return;
  }
  const char* name = entry->GetName().CStr();
  // Seven bytes with the NUL: the comparison stops at the first difference, so it reads no
  // further than the end of a shorter name, and the name is not measured first.
  if (SameBytes(name, "access", 7) && !entry->IsClass()) {
    entry->SetFile(root_);
    cls.SetAccessMode(entry->GetInt());
  }
  // Lookups (duplicate checks, base names) would scan large classes once per member: a class
  // that grows past kIndexedClassSize entries while being read gets its name index.
  constexpr int kIndexedClassSize = 64;
  if (cls.GetEntryCount() == kIndexedClassSize && !cls.IsRestorable()) cls.OptimizeFind();
}

void ParamTextParser::Adopt(ParamClass& parent, ParamClass& cls) {
  cls.SetParent(&parent);
  if (source_) cls.SetSource(source_, false);
}

int ParamTextParser::ParseClass(ParamClass& cls) {
  TokenBuffer name;
  ReadIdentifier(name);
  SkipWhitespace();
  int c = Get();
  if (c == ';') {
    auto* declaration = new ParamClassDecl(Name(name));
    Adopt(cls, *declaration);
    AddMember(cls, declaration);
    return 0;
  }
  auto* sub = new ParamClass(Name(name));
  Adopt(cls, *sub);
  if (c == ':') {
    TokenBuffer baseName;
    ReadIdentifier(baseName);
    ParamEntryPtr base = cls.Find(Text(baseName), DefaultParamVisibleTest(), true, true);
    if (!base) {
      Error("%s: Undefined base class '%s'", sub->GetContext().CStr(), Text(baseName));
      Discard(sub);
      return 3;
    }
    if (!base->IsClass() || !base.GetClass()) {
      Error("%s: '%s' is not class", sub->GetContext().CStr(), Text(baseName));
      Discard(sub);
      return 3;
    }
    sub->SetBase(base.GetClass());
    SkipWhitespace();
    c = Get();
  }
  if (c != '{') {
    Error("%s: '%c' encountered instead of '{'", sub->GetContext().CStr(), Shown(c));
    Discard(sub);
    return 3;
  }
  const int result = ParseClassBody(*sub);
  if (result != 0) {
    Discard(sub);
    return result;
  }
  AddMember(cls, sub);
  return 0;
}

int ParamTextParser::ParseEnum(ParamClass& cls) {
  TokenBuffer name;
  ReadIdentifier(name);
  SkipWhitespace();
  int c = Get();
  if (c != '{') {
    Error("%s: '%c' encountered instead of '{'", cls.GetContext().CStr(), Shown(c));
    return 3;
  }
  Evaluator* evaluator = GetEvaluator();
  int value = -1;
  for (;;) {
    ReadIdentifier(name);
    SkipWhitespace();
    c = Get();
    const bool named = name.Size() > 0;
    if (c == '=') {
      TokenBuffer token;
      bool quoted = false;
      ReadToken(token, kEnumEnds, quoted);
      if (failed_) return 3;
      value = ParamFloatToInt(evaluator ? evaluator->EvaluateFloat(Text(token)) : 0.0f);
      SkipWhitespace();
      c = Get();
    } else if (named) {
      // The previous value may be the largest one ("a = 1e10, b"): the count stops there.
      if (value < INT32_MAX) value++;
    }
    if (named && evaluator) evaluator->SetVariable(Text(name), static_cast<float>(value), true, true);
    if (c == ',') continue;
    if (c == '}') break;
    Error("%s: '%c' encountered instead of '}'", cls.GetContext().CStr(), Shown(c));
    return 3;
  }
  SkipWhitespaceAndSemicolons();
  return 0;
}

int ParamTextParser::ParseExec(ParamClass& cls) {
  SkipWhitespace();
  int c = Get();
  if (c != '(') {
    Error("%s: '%c' encountered instead of '('", cls.GetContext().CStr(), Shown(c));
    return 3;
  }
  TokenBuffer token;
  bool quoted = false;
  ReadToken(token, kExecEnds, quoted);
  if (failed_) return 3;
  c = Get();
  if (c != ')') {
    Error("%s: '%c' encountered instead of ')'", cls.GetContext().CStr(), Shown(c));
    return 3;
  }
  SkipWhitespaceAndSemicolons();
  if (Evaluator* evaluator = GetEvaluator()) evaluator->Execute(Text(token));
  return 0;
}

int ParamTextParser::ParseMember(ParamClass& cls, TokenBuffer& word) {
  // `word` is the caller's identifier buffer, which nothing here writes to.
  const char* const member = Text(word);
  int c = Get();
  if (c == '[') {
    SkipWhitespace();
    c = Get();
    if (c != ']') {
      Error("Config: %s: '%c' encountered instead of ']'", cls.GetContext(member).CStr(), Shown(c));
      return 3;
    }
    SkipWhitespace();
    c = Get();
    if (c != '=') {
      Error("Config: %s: '%c' encountered instead of '='", cls.GetContext(member).CStr(), Shown(c));
      return 3;
    }
    auto* array = new ParamArray(nullptr);
    array->SetName(Name(word));
    const int result = ParseArrayBody(*array);
    if (result != 0) {
      delete array;
      return result;
    }
    SkipWhitespace();
    c = Get();
    if (c != ';') {
      Error("%s: '%c' encountered instead of ';'", cls.GetContext(member).CStr(), Shown(c));
      delete array;
      return 3;
    }
    AddMember(cls, array);
    return 0;
  }
  Unget(c);
  SkipWhitespace();
  c = Get();
  if (c != '=') {
    Unget(c);
    TokenBuffer rest;
    bool quoted = false;
    const bool wasFailed = failed_;
    ReadToken(rest, kLineEnds, quoted);
    failed_ = wasFailed;
    if (!root_ || root_->ErrorContextShown()) ReportMessage("Error context %s", Text(rest));
    Error("'%s': '%c' encountered instead of '='", cls.GetContext(member).CStr(), Shown(c));
    return 3;
  }
  SkipWhitespace();
  c = Get();
  const bool expression = c == '@';
  if (!expression) Unget(c);
  TokenBuffer& token = value_;
  bool quoted = false;
  ReadToken(token, kValueEnds, quoted);
  if (failed_) return 3;
  c = Get();
  if (c == '}') {
    Unget(c);
    Warning("'%s': Missing ';' prior '}'", cls.GetContext(member).CStr());
  } else if (c == '\n' || c == '\r') {
    Warning("'%s': Missing ';' at the end of line", cls.GetContext(member).CStr());
  } else if (c != ';') {
    if (!quoted) {
      Error("'%s': '%c' encountered instead of ';'", cls.GetContext(member).CStr(), Shown(c));
      return 3;
    }
    Unget(c);
    Warning("'%s': Missing ';' at the end of line", cls.GetContext(member).CStr());
  }
  TokenValue value;
  ClassifyToken(value, Text(token), quoted, expression, GetEvaluator());
  AddMember(cls, MakeEntry(Name(word), value, AttachedFile(), TextOf(texts_, value)));
  return 0;
}

int ParamTextParser::ParseClassBody(ParamClass& cls) {
  // The binarized reader's limit: every tree read here can be written and read back.
  if (depth_ >= kParamBinMaxDepth) {
    // The reason first: the context of such a class fills a message by itself.
    Error("Classes and arrays nested deeper than %d levels: %s", kParamBinMaxDepth, cls.GetContext().CStr());
    return 3;
  }
  depth_++;
  const int result = ParseClassMembers(cls);
  depth_--;
  return result;
}

int ParamTextParser::ParseClassMembers(ParamClass& cls) {
  TokenBuffer word;
  for (;;) {
    SkipWhitespace();
    int c = Get();
    if (c < 0) {
      if (in_.fail() && in_.GetError() != LSOK) {
        Error("%s: File read error", cls.GetContext().CStr());
        return 2;
      }
      if (&cls == static_cast<ParamClass*>(root_) || (!root_ && cls.GetParent() == nullptr)) {
        cls.Compact();
        return 0;
      }
      Error("%s: Missing '}'", cls.GetContext().CStr());
      return 3;
    }
    if (c == '#') {
      if (!ReadLineDirective()) {
        Error("%s: Wrong # directive", cls.GetContext().CStr());
        return 3;
      }
      continue;
    }
    if (c == '}') {
      SkipWhitespaceAndSemicolons();
      cls.Compact();
      cls.ResolveAccessMode();
      return 0;
    }
    Unget(c);
    ReadIdentifier(word);
    const char* id = Text(word);
    int result = 0;
    // The keywords by their length and first letter, so that a member name costs one short
    // comparison at most.
    const int length = word.Size();
    const char first = id[0];
    if (length == 6 && first == 'd' && SameBytes(id, "delete", 6)) {
      TokenBuffer name;
      ReadIdentifier(name);
      SkipWhitespace();
      c = Get();
      if (c != ';') {
        Error("%s: '%c' encountered instead of ';'", cls.GetContext().CStr(), Shown(c));
        return 3;
      }
      auto* deletion = new ParamClassDelete(Name(name));
      Adopt(cls, *deletion);
      AddMember(cls, deletion);
    } else if (length == 5 && first == 'c' && SameBytes(id, "class", 5)) {
      result = ParseClass(cls);
    } else if (length == 4 && first == 'e' && SameBytes(id, "enum", 4)) {
      result = ParseEnum(cls);
    } else if (length == 6 && first == '_' && SameBytes(id, "__EXEC", 6)) {
      result = ParseExec(cls);
    } else {
      if (word.Size() == 0) {
        // Not an identifier at all: nothing can be read here.
        Error("%s: '%c' encountered instead of a member name", cls.GetContext().CStr(), Shown(Get()));
        return 3;
      }
      result = ParseMember(cls, word);
    }
    if (result != 0) return result;
    if (failed_) return 3;
  }
}

int ParamTextParser::ParseArrayBody(ParamRawArray& array) {
  if (depth_ >= kParamBinMaxDepth) {
    Error("Config: Classes and arrays nested deeper than %d levels", kParamBinMaxDepth);
    return 3;
  }
  depth_++;
  const int result = ParseArrayItems(array);
  depth_--;
  return result;
}

int ParamTextParser::ParseArrayItems(ParamRawArray& array) {
  SkipWhitespace();
  int c = Get();
  if (c != '{') {
    Error("Config: '%c' encountered instead of '{'", Shown(c));
    return 3;
  }
  TokenBuffer& token = value_;
  PendingItems pending(array);
  for (;;) {
    SkipWhitespace();
    c = Get();
    int separator;
    if (c == '{') {
      Unget(c);
      auto* nested = new ParamArrayValueArray();
      pending.Add(nested);
      const int result = ParseArrayBody(*nested);
      if (result != 0) return result;
      separator = Get();
    } else if (c == '#') {
      if (!ReadLineDirective()) {
        Error("Config: Wrong # directive");
        return 3;
      }
      continue;
    } else {
      const bool expression = c == '@';
      if (!expression) Unget(c);
      bool quoted = false;
      const bool read = ReadToken(token, kItemEnds, quoted);
      if (failed_) return 3;
      separator = Get();
      if (separator == ',' || separator == ';' || read) {
        if (separator == ';') Warning("Config: ';' used as a separator in the array");
        TokenValue value;
        ClassifyToken(value, Text(token), quoted, expression, GetEvaluator());
        pending.Add(MakeItem(value, AttachedFile(), TextOf(texts_, value)));
      }
    }
    if (separator < 0) {
      Error("EOF encountered.");
      return 3;
    }
    if (separator == '}') {
      SkipWhitespace();
      pending.Flush();
      array.CompactItems();
      return 0;
    }
    if (separator == ',' || separator == ';') continue;
    Error("Config: '%c' encountered instead of ','", Shown(separator));
    return 3;
  }
}

void ParamTextParser::ParseLines(ParamClass& cls) {
  constexpr int kLineCapacity = 4096;
  char line[kLineCapacity];
  int counter = 0;
  for (;;) {
    const bool ended = in_.ReadLine(line, kLineCapacity);
    if (!ended && line[0] == 0) break;
    if (line[0] != 0 && line[0] != '#') {
      const char* begin = line;
      while (IsSpace(static_cast<unsigned char>(*begin))) begin++;
      int length = static_cast<int>(std::strlen(begin));
      while (length > 0 && IsSpace(static_cast<unsigned char>(begin[length - 1]))) length--;
      const RStringCT name = FormatRString("Line%d", ++counter);
      const RStringCT text(begin, length);
      if (cls.FindOwnEntry(name.CStr())) {
        Error("%s: Member already defined.", cls.GetContext(name.CStr()).CStr());
      } else {
        cls.AddEntry(new ParamValueText(name.CStr(), text.CStr()));
      }
    }
    if (!ended || in_.fail()) break;
  }
  cls.Compact();
  cls.SetSource(new ParamClassOwnerNoUnload(), true);
}

int ParseClassBody(ParamClass& cls, QIStream& in, ParamFile* root, IParamClassSource* source) {
  ParamTextParser parser(in, root);
  if (source) parser.AttachAsMade(source);
  return parser.ParseClassBody(cls);
}

int ParseArrayBody(ParamRawArray& array, QIStream& in, ParamFile* root) {
  ParamTextParser parser(in, root);
  return parser.ParseArrayBody(array);
}

void ParseLines(ParamClass& cls, QIStream& in) {
  ParamTextParser parser(in, nullptr);
  parser.ParseLines(cls);
}
