#include "config/strings/localized_format.hpp"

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
      if (arguments && next < count) out += arguments[next++].CStr();
    } else {
      out.push_back(c);
    }
  }
  return out.empty() ? RStringCT() : RStringCT(out.data(), static_cast<int>(out.size()));
}
