#pragma once

// Translation of the help markup of descriptions into HTML.
//
// The markup is text with elements, read by the XML reader (no enclosing root element is
// needed; element names compare with case):
//   <f>name</f>      a link to the command `name`; dropped when no command has that name
//   <t>NAME</t>      a link to the type page of NAME (written whether or not the type exists)
//   <ar>, <cl>       their text unchanged
//   <br>             "<br>" and three non-breaking spaces; <nibr> "<br>" alone
//   <tab>            three non-breaking spaces
//   <i>, <b>         the HTML elements of the same name
// Other elements write nothing; text outside <f> and <t> is copied as the reader delivers it
// (entities decoded, line breaks folded to one space). Malformed markup is not an error: what
// was written up to that point stays.
//
// Thread affinity: main thread only (command lookups read the game state).

#include <string>

#include "config/xml/sax_parser.hpp"
#include "core/strings/rstring.hpp"

class GameState;

// The SAX handler behind ParseDescription; one object per description.
class DescriptionParser : public SAXParser {
public:
  explicit DescriptionParser(const GameState& state) : _state(state) {}

  void OnStartElement(const RStringCT& name, const XMLAttributes& attributes) override;
  void OnEndElement(const RStringCT& name) override;
  void OnCharacters(const RStringCT& text) override;

  const std::string& GetResult() const { return _result; }

private:
  // The element whose text is treated specially: f, t, ar or cl; none otherwise. Only one
  // level is kept: other elements inside it do not change it.
  enum class Inside { None, Function, Type, Argument, Class };

  const GameState& _state;
  std::string _result;
  Inside _inside = Inside::None;
};

// The HTML form of a description written in the help markup.
RStringCT ParseDescription(const char* text, const GameState& state);
RStringCT ParseDescription(const char* text);
