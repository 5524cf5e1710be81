/*
 * Builds displayable texts from a format and its values. LocalizedFormat::Format first resolves
 * each element, then passes element 0 and the rest to FormatLocalizedText, which fills in "%s" in
 * a single pass. FormatLocalizedNumber stands apart: it takes one double and does call snprintf,
 * but with a conversion it has assembled and checked itself.
 */
#include "config/strings/localized_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/strings/stringtable.hpp"
#include "core/diagnostics/app_frame_functions.hpp"

RStringCT LocalizedString::GetLocalizedValue() const {
  return kind == kKey ? LocalizeString(text.CStr()) : text;
}

void LocalizedFormat::Add(const RStringCT& text, int kind) {
  LocalizedString& item = Append();
  item.text = text;
  item.kind = kind;
}

RStringCT LocalizedFormat::Format() const {
  if (Size() == 0) {
    LogMessage("%s", "No localization format string");
    return RStringCT();
  }
  const RStringCT format = (*this)[0].GetLocalizedValue();
  AutoArray<RStringCT> arguments;
  // The list holds at least the format here, so the count is never negative. A format alone gives
  // zero arguments and its "%s" marks vanish.
  arguments.Resize(Size() - 1);
  for (int i = 1; i < Size(); i++) arguments[i - 1] = (*this)[i].GetLocalizedValue();
  return FormatLocalizedText(format.CStr(), arguments.Data(), arguments.Size());
}

RStringCT FormatLocalizedText(const char* format, const RStringCT* arguments, int count) {
  if (!format) return RStringCT();
  std::string out;
  int next = 0;
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    const char c = p[1];
    if (c == 0) break;
    p++;
    if (c == '%') {
      out.push_back('%');
    } else if (c == 's') {
      // With the single argument "A", "%s and %s" gives "A and ".
      if (arguments && next < count) out += arguments[next++].CStr();
    } else {
      out.push_back(c);
    }
  }
  return out.empty() ? RStringCT() : RStringCT(out.data(), static_cast<int>(out.size()));
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads at most two digits into `spec`; false when a third follows (an oversized field).
bool CopyDigits(const char*& p, std::string& spec) {
  for (int n = 0; IsDigit(*p); n++, p++) {
    if (n == 2) return false;
    spec.push_back(*p);
  }
  return true;
}

}  // namespace

RStringCT FormatLocalizedNumber(const char* format, double value) {
  if (!format) return RStringCT();
  std::string out;
  bool used = false;
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    if (p[1] == 0) break;
    if (p[1] == '%') {
      out.push_back('%');
      p++;
      continue;
    }
    // The conversion is rebuilt from the characters checked here, never copied as a whole.
    const char* q = p + 1;
    std::string spec = "%";
    while (*q && std::strchr("-+ 0#", *q)) spec.push_back(*q++);
    bool valid = CopyDigits(q, spec);
    if (valid && *q == '.') {
      spec.push_back(*q++);
      valid = CopyDigits(q, spec);
    }
    const char kind = *q;
    // The test for 0 is needed because strchr also finds the terminating null. For "%123d" the
    // third digit makes the field invalid, so the output is "123d".
    if (!valid || kind == 0 || !std::strchr("diFfEeGgs", kind)) {
      // Not a conversion: the character after the "%" is text.
      out.push_back(p[1]);
      p++;
      continue;
    }
    // Moving to the conversion letter before the `used` test makes later conversions disappear
    // whole.
    p = q;
    if (used) continue;
    used = true;
    char text[160];
    if (kind == 's') {
      std::snprintf(text, sizeof text, "%g", value);
    } else if (kind == 'd' || kind == 'i') {
      const double whole = std::trunc(value);
      // Converting a double that long long cannot hold is undefined, so NaN, infinities and
      // magnitudes from 9.0e18 up show 0.
      const long long n = std::isfinite(whole) && std::fabs(whole) < 9.0e18 ? static_cast<long long>(whole) : 0;
      // The length must match the long long argument: "%05d" becomes "%05lld", and 42.9 prints
      // "00042".
      spec += "lld";
      std::snprintf(text, sizeof text, spec.c_str(), n);
    } else {
      spec.push_back(kind);
      std::snprintf(text, sizeof text, spec.c_str(), value);
    }
    out += text;
  }
  return out.empty() ? RStringCT() : RStringCT(out.data(), static_cast<int>(out.size()));
}
