#include "script/docs/description_parser.hpp"

#include <cstring>

#include "core/io/qi_stream.hpp"
#include "script/docs/help_pages.hpp"
#include "script/evaluator/game_state.hpp"

void DescriptionParser::OnStartElement(const RStringCT& name, const XMLAttributes& attributes) {
  const char* n = name.CStr();
  if (std::strcmp(n, "f") == 0) {
    _inside = Inside::Function;
  } else if (std::strcmp(n, "t") == 0) {
    _inside = Inside::Type;
  } else if (std::strcmp(n, "ar") == 0) {
    _inside = Inside::Argument;
  } else if (std::strcmp(n, "cl") == 0) {
    _inside = Inside::Class;
  } else if (std::strcmp(n, "br") == 0) {
    _result += "<br>&nbsp;&nbsp;&nbsp;";
  } else if (std::strcmp(n, "nibr") == 0) {
    _result += "<br>";
  } else if (std::strcmp(n, "tab") == 0) {
    _result += "&nbsp;&nbsp;&nbsp;";
  } else if (std::strcmp(n, "i") == 0) {
    _result += "<i>";
  } else if (std::strcmp(n, "b") == 0) {
    _result += "<b>";
  }
}

void DescriptionParser::OnEndElement(const RStringCT& name) {
  const char* n = name.CStr();
  if (std::strcmp(n, "f") == 0 || std::strcmp(n, "t") == 0 || std::strcmp(n, "ar") == 0 ||
      std::strcmp(n, "cl") == 0) {
    _inside = Inside::None;
  } else if (std::strcmp(n, "i") == 0) {
    _result += "</i>";
  } else if (std::strcmp(n, "b") == 0) {
    _result += "</b>";
  }
}

void DescriptionParser::OnCharacters(const RStringCT& text) {
  switch (_inside) {
    case Inside::Function: {
      const RStringCT target = CommandLink(text.CStr(), _state);
      if (target.GetLength() == 0) return;  // names no command: left out of the page
      _result += "<a href=\"";
      _result += target.CStr();
      _result += "\">";
      _result += text.CStr();
      _result += "</a>";
      return;
    }
    case Inside::Type:
      _result += "<a href=\"type:";
      _result += text.CStr();
      _result += "\">";
      _result += text.CStr();
      _result += "</a>";
      return;
    case Inside::Argument:
    case Inside::Class:
    case Inside::None:
      _result += text.CStr();
      return;
  }
}

RStringCT ParseDescription(const char* text, const GameState& state) {
  if (!text || !*text) return RStringCT();
  DescriptionParser parser(state);
  QIStrStream in(text, static_cast<uint32_t>(std::strlen(text)));
  parser.Parse(in);
  return RStringCT(parser.GetResult().c_str());
}

RStringCT ParseDescription(const char* text) { return ParseDescription(text, GGameState()); }
