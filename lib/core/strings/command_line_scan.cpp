/*
 * Scans a command line through string views, without copying it. The tokenizer cuts the tokens,
 * the match functions test a single token as an option, and the two line searches run a fresh
 * tokenizer from the start of the line.
 */
#include "core/strings/command_line_scan.hpp"

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsCommandLineSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool CommandLineTokenizer::Next(std::string_view& token) {
  while (pos_ < line_.size() && IsCommandLineSpace(line_[pos_])) ++pos_;
  if (pos_ >= line_.size()) return false;
  // A quote counts only at the start of a token: "-a=b c" is one token, while -a="b c" splits into
  // -a="b and c".
  if (line_[pos_] == '"') {
    size_t start = ++pos_;
    size_t end = line_.find('"', start);
    if (end == std::string_view::npos) end = line_.size();
    token = line_.substr(start, end - start);
    // Steps over the closing quote if there is one; an empty pair of quotes still gives an empty
    // token and true.
    pos_ = end < line_.size() ? end + 1 : end;
    return true;
  }
  size_t start = pos_;
  while (pos_ < line_.size() && !IsCommandLineSpace(line_[pos_])) ++pos_;
  token = line_.substr(start, pos_ - start);
  return true;
}

bool CommandLineOptionText(std::string_view token, std::string_view& text) {
  if (token.size() < 2 || (token[0] != '-' && token[0] != '/')) return false;
  text = token.substr(1);
  return true;
}

bool MatchCommandLineValue(std::string_view token, std::string_view name, std::string_view& value) {
  std::string_view text;
  if (!CommandLineOptionText(token, text)) return false;
  // The length test comes first so that text[name.size()] exists. For -cpu=4 and the name cpu,
  // text[3] is '=' and the value is 4; -cpu= matches with an empty value.
  if (text.size() <= name.size() || text[name.size()] != '=') return false;
  if (!EqualNoCase(text.substr(0, name.size()), name)) return false;
  value = text.substr(name.size() + 1);
  return true;
}

bool MatchCommandLineSwitch(std::string_view token, std::string_view name) {
  std::string_view text;
  return CommandLineOptionText(token, text) && EqualNoCase(text, name);
}

bool FindCommandLineValue(std::string_view line, std::string_view name, std::string_view& value) {
  CommandLineTokenizer tokens(line);
  std::string_view token, found;
  bool any = false;
  while (tokens.Next(token)) {
    // The scan runs on after a match, so a later option overrides an earlier one; without a match
    // value stays untouched.
    if (MatchCommandLineValue(token, name, found)) {
      value = found;
      any = true;
    }
  }
  return any;
}

bool HasCommandLineSwitch(std::string_view line, std::string_view name) {
  CommandLineTokenizer tokens(line);
  std::string_view token;
  while (tokens.Next(token)) {
    if (MatchCommandLineSwitch(token, name)) return true;
  }
  return false;
}
