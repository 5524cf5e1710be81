#pragma once

// The in-game radio menu: the radio channels ALPHA to JULIET the player may call, each with the
// text of its trigger, on the number keys 1 to 9 and 0 (ALPHA on 1, JULIET on 0). The 0 key
// opens the menu when it lists a channel; open, the number key of a listed channel chooses it
// (the menu closes) and Backspace closes it. The menu only keeps the rows: the world fills it
// every interface step with the channels the player may call and calls the chosen one.
//
// Main thread only.

#include <string>
#include <vector>

struct RadioMenuItem {
  // The trigger activation of the channel: 7 ALPHA .. 16 JULIET.
  int activation = 0;
  std::string text;
};

class RadioMenu {
public:
  static constexpr int kFirstActivation = 7;  // ALPHA
  static constexpr int kChannelCount = 10;    // ALPHA .. JULIET
  // Keyboard scan codes: the number keys 1..9 and 0 run 2..11; Backspace.
  static constexpr int kFirstNumberKey = 2;
  static constexpr int kOpenKey = 11;
  static constexpr int kBackKey = 14;

  // The number key of a channel (2 for ALPHA .. 11 for JULIET); -1 for any other activation.
  static int KeyOf(int activation);
  // The channel's own name ("Alpha" .. "Juliet"), shown when its trigger has no text of its
  // own; empty for any other activation.
  static const char* ChannelName(int activation);

  bool IsOpen() const { return open_; }
  void Close() { open_ = false; }
  // Replaces the rows (in channel order; other activations and a second row of one channel are
  // dropped); without rows the menu closes.
  void SetItems(std::vector<RadioMenuItem> items);
  // A key pressed (scan code): the activation chosen, else 0. Closed, the open key opens the
  // menu when it has rows; open, a listed channel's key chooses it and closes the menu, the
  // back key closes it.
  int PressKey(int scanCode);

  const std::vector<RadioMenuItem>& Items() const { return items_; }

private:
  std::vector<RadioMenuItem> items_;
  bool open_ = false;
};
