#pragma once

// MsgBox: the message box of the world's message-box slot. Least form: it keeps its text and
// takes every key while it is open; Enter closes it with the OK answer, Escape with the cancel
// answer. Until the UI framework draws displays from their resources, the world draws it
// (world/displays/message_box_drawing.hpp).
//
// Main thread only.

#include "core/strings/rstring.hpp"
#include "ui/framework/display.hpp"

class MsgBox : public Display {
public:
  // The answers (exit codes).
  static constexpr int kAnswerOK = 1;
  static constexpr int kAnswerCancel = 2;

  explicit MsgBox(const char* text) : text_(text ? text : "") {}

  const RStringCT& GetText() const { return text_; }

  // The box is modal: nothing simulates under it and it takes every key.
  bool SimulationEnabled() const override { return false; }
  bool OnKeyDown(int key) override {
    if (GetExitCode() < 0) {
      if (key == kKeyEnter || key == kKeyNumpadEnter) Exit(kAnswerOK);
      if (key == kKeyEscape) Exit(kAnswerCancel);
    }
    return true;
  }
  bool OnKeyUp(int key) override { return true; }
  bool OnChar(unsigned ch, unsigned repeat, unsigned flags) override { return true; }
  bool OnIMEChar(unsigned ch, unsigned repeat, unsigned flags) override { return true; }
  bool OnIMEComposition(unsigned value1, unsigned value2) override { return true; }

private:
  static constexpr int kKeyEscape = 1;
  static constexpr int kKeyEnter = 28;
  static constexpr int kKeyNumpadEnter = 156;
  RStringCT text_;
};
