#pragma once

// Scanning of the process command line as the start-up readers see it: tokens split at white
// space, a token that starts with a double quote runs to the next double quote (or the end)
// without the quotes, and an option token is '-' or '/' followed by the option's name. Option
// names compare without case (ASCII only). Nothing here allocates, so the memory start-up can
// use it before the allocator is ready.

#include <string_view>

// Walks the tokens of one command line. The views point into the scanned text.
class CommandLineTokenizer {
public:
  explicit CommandLineTokenizer(std::string_view line) : line_(line) {}

  // The next token; false when no more are left.
  bool Next(std::string_view& token);

private:
  std::string_view line_;
  size_t pos_ = 0;
};

// True for the white space that separates tokens (blank, tab, CR, LF).
bool IsCommandLineSpace(char c);

// When `token` is an option, gives the text after its '-' or '/' and returns true.
bool CommandLineOptionText(std::string_view token, std::string_view& text);

// True when `token` is the option `name=` (name without case); `value` is the text after '='.
bool MatchCommandLineValue(std::string_view token, std::string_view name, std::string_view& value);

// True when `token` is exactly the switch `name` (without case, no value).
bool MatchCommandLineSwitch(std::string_view token, std::string_view name);

// The value of the last `name=` option of the line; false when there is none.
bool FindCommandLineValue(std::string_view line, std::string_view name, std::string_view& value);

// True when the line holds the switch `name`.
bool HasCommandLineSwitch(std::string_view line, std::string_view name);
