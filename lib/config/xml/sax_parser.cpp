#include "config/xml/sax_parser.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/io/pushback_reader.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/diagnostics/global_alive.hpp"
#include "core/io/qi_stream.hpp"

const XMLAttribute* FindXMLAttribute(const XMLAttributes& attributes, const char* name) {
  for (const XMLAttribute& attribute : attributes) {
    if (std::strcmp(attribute.name.CStr(), name ? name : "") == 0) return &attribute;
  }
  return nullptr;
}

namespace {

constexpr int kEnd = -1;

bool IsAlnum(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
// Codes 0 to 32; the end of the data (-1) is not white space.
bool IsSpace(int c) { return c >= 0 && c <= 32; }

using XMLReader = PushbackReader;

void SkipXMLWhitespace(XMLReader& r) {
  int c = r.Get();
  while (IsSpace(c)) c = r.Get();
  r.Unget(c);
}

void SkipThroughGreater(XMLReader& r) {
  for (;;) {
    const int c = r.Get();
    if (c == '>' || c == kEnd) return;
  }
}

std::string ReadXMLName(XMLReader& r) {
  std::string name;
  int c = r.Get();
  while (IsAlnum(c)) {
    name.push_back(static_cast<char>(c));
    c = r.Get();
  }
  r.Unget(c);
  return name;
}

// After the "&": the name up to ";" (consumed). Decimal references keep only the low 8 bits of
// their number; hexadecimal ones are not recognised (their digits read as the number 0). A
// reference that comes to the code 0 ("&#0;", "&#;", "&#x41;") would end the text there: it is
// reported like an unknown entity and gives a question mark.
char ReadXMLEntity(XMLReader& r) {
  std::string name;
  for (;;) {
    const int c = r.Get();
    if (c == ';' || c == kEnd) break;
    name.push_back(static_cast<char>(c));
  }
  if (!name.empty() && name[0] == '#') {
    uint32_t code = 0;
    for (size_t i = 1; i < name.size() && name[i] >= '0' && name[i] <= '9'; i++) {
      code = code * 10u + static_cast<uint32_t>(name[i] - '0');
    }
    if ((code & 0xFFu) != 0) return static_cast<char>(code & 0xFFu);
    LogMessage("Unknown entity: '%s'", name.c_str());
    return '?';
  }
  if (CompareNoCase(name.c_str(), "amp") == 0) return '&';
  if (CompareNoCase(name.c_str(), "apos") == 0) return '\'';
  if (CompareNoCase(name.c_str(), "quot") == 0) return '"';
  if (CompareNoCase(name.c_str(), "lt") == 0) return '<';
  if (CompareNoCase(name.c_str(), "gt") == 0) return '>';
  LogMessage("Unknown entity: '%s'", name.c_str());
  return '?';
}

// Everything up to white space or "="; ">" and "/" belong to the name.
std::string ReadAttributeName(XMLReader& r) {
  std::string name;
  int c = r.Get();
  while (c != kEnd && !IsSpace(c) && c != '=') {
    name.push_back(static_cast<char>(c));
    c = r.Get();
  }
  r.Unget(c);
  return name;
}

std::string ReadAttributeValue(XMLReader& r, bool decode) {
  std::string value;
  SkipXMLWhitespace(r);
  int c = r.Get();
  if (c != '=') {
    r.Unget(c);
    return value;
  }
  SkipXMLWhitespace(r);
  c = r.Get();
  if (c == '"' || c == '\'') {
    const int quote = c;
    for (;;) {
      c = r.Get();
      if (c == quote || c == kEnd) break;
      if (c == '&' && decode) {
        value.push_back(ReadXMLEntity(r));
      } else {
        value.push_back(static_cast<char>(c));
      }
    }
  } else if (IsAlnum(c)) {
    while (IsAlnum(c)) {
      value.push_back(static_cast<char>(c));
      c = r.Get();
    }
    r.Unget(c);
  } else {
    r.Unget(c);
  }
  return value;
}

void TrimTrailing(std::string& text, bool anySpace) {
  while (!text.empty()) {
    const int c = static_cast<unsigned char>(text.back());
    if (anySpace ? !IsSpace(c) : c != ' ') break;
    text.pop_back();
  }
}

std::string ReadCharacterData(XMLReader& r, bool trim) {
  std::string text;
  if (trim) SkipXMLWhitespace(r);
  for (;;) {
    const int c = r.Get();
    if (c == '<') {
      r.Unget(c);
      break;
    }
    if (c == kEnd || r.Failed()) break;
    if (c == '\n') {
      // A line break becomes one space, and spaces before it go.
      TrimTrailing(text, false);
      if (!text.empty()) text.push_back(' ');
    } else if (c == '\r') {
      continue;
    } else if (IsSpace(c)) {
      text.push_back(' ');
    } else if (c == '&') {
      text.push_back(ReadXMLEntity(r));
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  if (trim) TrimTrailing(text, true);
  return text;
}

RStringCT ToRString(const std::string& text) {
  return text.empty() ? RStringCT() : RStringCT(text.data(), static_cast<int>(text.size()));
}

}  // namespace

bool SAXParser::Parse(QIStream& in) {
  XMLReader r(in);
  abort = false;
  OnStartDocument();
  while (!abort) {
    // Long documents are read on the main thread: keep its freeze watchdog quiet. Without an
    // installed implementation (tools, tests) there is nobody to tell.
    if (GetGlobalAliveImplementation()) GlobalAlive();
    const int c = r.Get();
    if (r.Failed()) {
      LogMessage("%s", "XML parsing error: cannot read the source file");
      return false;
    }
    if (c == kEnd) {
      OnEndDocument();
      return true;
    }
    if (c != '<') {
      r.Unget(c);
      const std::string text = ReadCharacterData(r, trimText);
      if (!text.empty()) OnCharacters(ToRString(text));
      continue;
    }
    const int next = r.Get();
    if (next == '/') {
      const RStringCT name = ToRString(ReadXMLName(r));
      OnEndElement(name);
      SkipThroughGreater(r);
    } else if (IsAlnum(next)) {
      r.Unget(next);
      const RStringCT name = ToRString(ReadXMLName(r));
      XMLAttributes attributes;
      SkipXMLWhitespace(r);
      int look = r.Get();
      r.Unget(look);
      while (look != '/' && look != '>' && look != kEnd) {
        const std::string attributeName = ReadAttributeName(r);
        if (!attributeName.empty()) {
          XMLAttribute& attribute = attributes.Append();
          attribute.name = ToRString(attributeName);
          attribute.value = ToRString(ReadAttributeValue(r, decodeAttributeEntities));
        } else {
          LogMessage("%s", "XML parsing error: empty attribute name");
          LogMessage("  <%s", name.CStr());
          for (const XMLAttribute& attribute : attributes) {
            LogMessage("    %s = \"%s\"", attribute.name.CStr(), attribute.value.CStr());
          }
          ReadAttributeValue(r, decodeAttributeEntities);
        }
        SkipXMLWhitespace(r);
        look = r.Get();
        r.Unget(look);
      }
      OnStartElement(name, attributes);
      if (look == '/') OnEndElement(name);
      SkipThroughGreater(r);
    } else {
      // Declarations, comments, processing instructions.
      SkipThroughGreater(r);
    }
  }
  return true;
}
