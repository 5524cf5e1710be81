#pragma once

// ChatList: the lines of the in-game chat area, radio sentences and chat alike, each with the
// kind of channel it came over (its colour) and whether the local player said it. Least form:
// it keeps the last lines for the display that draws them and for the callers that read them.
//
// Main thread only.

#include <cstddef>
#include <deque>
#include <string>

#include "ui/framework/display.hpp"

class AIBrain;

class ChatList : public Display {
public:
  struct Line {
    int channel = 0;
    std::string text;
    bool playerMessage = false;
  };
  // Lines kept; older ones go.
  static constexpr size_t kMaxLines = 32;

  ChatList() : Display(-1) {}
  // Adds a line of the channel kind from the sender (null for none).
  void AddLine(int channel, const AIBrain* sender, const char* text, bool playerMessage, int flags = 0);
  const std::deque<Line>& Lines() const { return lines_; }

private:
  std::deque<Line> lines_;
};
