// Stepping through the client's action menu with the shipped keys ("PrevAction" [,
// "NextAction" ]) as a player does: one key, then a look at what the menu shows now.
//
// The client writes "Action menu shows N actions, X selected" only when the selection changes,
// and a key past either end changes nothing. A key is therefore pressed only once the last one
// has been answered; a key that goes unanswered for a while means an end was reached (or the
// key was lost), and the walk turns round. Every row is seen on the way down and up, so a slow
// client never makes the walk pass its row for good.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "program_fixture.hpp"
#include "tests/support/x11_windows.hpp"

namespace action_menu_walk {

// The last line of `report` that starts with `prefix`, or empty.
inline std::string LastLine(const std::string& report, const std::string& prefix) {
  const size_t at = report.rfind(prefix);
  if (at == std::string::npos) return std::string();
  return report.substr(at, report.find('\n', at) - at);
}

// Walks the menu until a line written after `from` shows `row` selected; false (with a failure)
// when it never does. The menu may be closed at the start: the first ] opens it.
template <class Program>
bool WalkTo(Program& program, const std::string& display, const std::filesystem::path& rpt,
            const std::string& row, size_t from) {
  const std::string shows = "Action menu shows ";
  const std::string wanted = row + " selected";
  constexpr auto kPatience = std::chrono::seconds(3);
  constexpr int kTurns = 6;
  const char* key = "bracketright";
  int turns = 0;
  size_t asked = std::string::npos;  // where the last menu line started when the key went down
  auto pressed = std::chrono::steady_clock::time_point();
  bool waiting = false;
  bool found = false;
  program.WaitUntil(
      [&](const std::string&) {
        const std::string report = program_fixture::ReadAll(rpt);
        const size_t at = report.rfind(shows);
        const bool fresh = at != std::string::npos && at >= from;
        if (fresh && LastLine(report, shows).find(wanted) != std::string::npos) return found = true;
        const auto now = std::chrono::steady_clock::now();
        if (waiting) {
          if (fresh && at != asked) {
            waiting = false;
          } else if (now - pressed < kPatience) {
            return false;
          } else {
            // No answer: an end of the menu (or a lost key). Turn round; after a few rounds
            // the row is not in the menu.
            if (++turns > kTurns) return true;
            key = key[7] == 'r' ? "bracketleft" : "bracketright";
            waiting = false;
          }
        }
        x11_windows::PressKey(display, program.Pid(), key);
        pressed = now;
        asked = at;
        waiting = true;
        return false;
      },
      "\"" + wanted + "\" in the action menu");
  EXPECT_TRUE(found) << "no \"" << wanted << "\" after walking the action menu " << kTurns << " times";
  return found;
}

}  // namespace action_menu_walk
