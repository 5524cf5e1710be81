#include "script/docs/help_pages.hpp"

#include <string>

#include "script/docs/description_parser.hpp"
#include "script/evaluator/game_state.hpp"
#include "script/types/game_type.hpp"

namespace {

void AppendEscaped(std::string& out, const char* text) { out += EscapeHtml(text).CStr(); }

void AppendParagraph(std::string& out, const char* html) {
  out += "<p>";
  out += html;
  out += "</p>";
}

// The name an argument goes by in headings: its description, else the readable name of its
// type.
std::string ArgumentName(const RStringCT& description, const GameType& type, const GameState& state) {
  if (description.GetLength() > 0) return EscapeHtml(description.CStr()).CStr();
  return TypeLinks(type, true, state).CStr();
}

void AppendOperand(std::string& out, const std::string& name, const GameType& type, const GameState& state) {
  out += "<p>";
  out += name;
  out += ": ";
  out += TypeLinks(type, false, state).CStr();
  out += "</p>";
}

// The part every command page shares after its heading and operands.
void AppendCommandBody(std::string& out, const GameType& retType, const RStringCT& description,
                       const RStringCT& example, const RStringCT& exampleResult, const RStringCT& category,
                       const GameState& state) {
  out += "<h2>Type of returned value:</h2>";
  AppendParagraph(out, TypeLinks(retType, false, state).CStr());
  out += "<h2>Description:</h2>";
  AppendParagraph(out, ParseDescription(description.CStr(), state).CStr());
  if (example.GetLength() > 0) {
    out += "<br><h2>Example:</h2>";
    out += "<p>";
    AppendEscaped(out, example.CStr());
    if (exampleResult.GetLength() > 0) {
      out += ", result is ";
      AppendEscaped(out, exampleResult.CStr());
    }
    out += "</p>";
  }
  out += "<br><h2>Category:</h2>";
  out += "<p>";
  AppendEscaped(out, category.CStr());
  out += "</p>";
  out += "</body></html>";
}

}  // namespace

RStringCT EscapeHtml(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; p++) {
    switch (*p) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += *p; break;
    }
  }
  return RStringCT(out.c_str());
}

RStringCT TypeLinks(const GameType& type, bool firstNameOnly, const GameState& state) {
  std::string out;
  bool first = true;
  for (int i = 0; i < state.GetTypeCount(); i++) {
    const GameTypeType* record = state.GetTypeRecord(i);
    if (record == &GTypeAny) continue;
    if ((GameType(record) & type).IsEmpty()) continue;
    const char* readable = record->readableName ? record->readableName : "";
    if (firstNameOnly) {
      if (!*readable) continue;
      std::string name = readable;
      if (name[0] >= 'A' && name[0] <= 'Z') name[0] = static_cast<char>(name[0] - 'A' + 'a');
      return RStringCT(name.c_str());
    }
    if (!first) out += ", ";
    first = false;
    out += "<a href=\"type:";
    out += record->name;
    out += "\">";
    out += readable;
    out += "</a>";
  }
  return RStringCT(out.c_str());
}

RStringCT TypeLinks(const GameType& type, bool firstNameOnly) { return TypeLinks(type, firstNameOnly, GGameState()); }

RStringCT CommandLink(const char* name, const GameState& state) {
  if (!name || !*name) return RStringCT();
  const RStringCT key = LowerCaseName(name);
  std::string target;
  if (state.FindNular(key.CStr())) {
    target = std::string("nular:") + name;
  } else if (const GameFunctions* f = state.FindFunction(key.CStr()); f && f->_overloads.Size() > 0) {
    target = std::string("function:") + name + ":0";
  } else if (const GameOperators* o = state.FindOperator(key.CStr()); o && o->_overloads.Size() > 0) {
    target = std::string("operator:") + name + ":0";
  }
  return RStringCT(target.c_str());
}

RStringCT CommandLink(const char* name) { return CommandLink(name, GGameState()); }

RStringCT TypePage(const GameTypeType& type, const GameState& state) {
  std::string out = "<html><body>";
  out += "<h1>";
  AppendEscaped(out, type.readableName);
  out += "</h1><br>";
  out += "<h2>Description:</h2>";
  AppendParagraph(out, ParseDescription(type.description, state).CStr());
  out += "<br><h2>Category:</h2>";
  out += "<p>";
  AppendEscaped(out, type.category);
  out += "</p>";
  out += "</body></html>";
  return RStringCT(out.c_str());
}

RStringCT NularPage(const NularCommandRecord& record, const GameState& state) {
  std::string out = "<html><body>";
  out += "<h1>";
  AppendEscaped(out, record._name.CStr());
  out += "</h1><br>";
  const GameType retType = record._operator ? record._operator->GetRetType() : GameType();
  AppendCommandBody(out, retType, record._description, record._example, record._exampleResult, record._category,
                    state);
  return RStringCT(out.c_str());
}

RStringCT FunctionPage(const FunctionCommandRecord& record, const GameState& state) {
  const GameType argType = record._operator ? record._operator->GetArgType() : GameType();
  const GameType retType = record._operator ? record._operator->GetRetType() : GameType();
  const std::string argument = ArgumentName(record._argDescription, argType, state);
  std::string out = "<html><body>";
  out += "<h1>";
  AppendEscaped(out, record._name.CStr());
  out += " ";
  out += argument;
  out += "</h1><br>";
  out += "<h2>Operand types:</h2>";
  AppendOperand(out, argument, argType, state);
  AppendCommandBody(out, retType, record._description, record._example, record._exampleResult, record._category,
                    state);
  return RStringCT(out.c_str());
}

RStringCT OperatorPage(const OperatorCommandRecord& record, const GameState& state) {
  const GameType leftType = record._operator ? record._operator->GetArgType1() : GameType();
  const GameType rightType = record._operator ? record._operator->GetArgType2() : GameType();
  const GameType retType = record._operator ? record._operator->GetRetType() : GameType();
  const std::string left = ArgumentName(record._leftDescription, leftType, state);
  const std::string right = ArgumentName(record._rightDescription, rightType, state);
  std::string out = "<html><body>";
  out += "<h1>";
  out += left;
  out += " ";
  AppendEscaped(out, record._name.CStr());
  out += " ";
  out += right;
  out += "</h1><br>";
  out += "<h2>Operand types:</h2>";
  AppendOperand(out, left, leftType, state);
  AppendOperand(out, right, rightType, state);
  AppendCommandBody(out, retType, record._description, record._example, record._exampleResult, record._category,
                    state);
  return RStringCT(out.c_str());
}

RStringCT TypePage(const GameTypeType& type) { return TypePage(type, GGameState()); }
RStringCT NularPage(const NularCommandRecord& record) { return NularPage(record, GGameState()); }
RStringCT FunctionPage(const FunctionCommandRecord& record) { return FunctionPage(record, GGameState()); }
RStringCT OperatorPage(const OperatorCommandRecord& record) { return OperatorPage(record, GGameState()); }
