#pragma once

// TitleStatus: the network status shown in the main window's caption after the product title
// (a status text, and a lost-connection or second-state note in brackets). The caption is
// rebuilt whenever a value changes or the show-status flag does.
//
// Main thread only.

#include "core/strings/rstring.hpp"

// The string-table keys of the two notes, the same texts the player list shows beside a ping.
constexpr const char* kTitleLostConnectionKey = "STR_MP_CONNECTION_LOST";
constexpr const char* kTitleSecondStateKey = "STR_MP_CONNECTION_DESYNC";

struct TitleStatus {
  bool lostConnection = false;
  bool secondState = false;
  RStringCT text;

  // Empty for an empty text, else a blank and the text; then " (<lost connection>)" when the
  // lost-connection flag is set, otherwise " (<second state>)" when the second flag is.
  RStringCT Compose() const;
  // Stores the values; when any of them differs, composes the status and sets the caption.
  void Update(bool lost, bool second, const RStringCT& statusText);
};

// The one status of the process.
TitleStatus& GetTitleStatus();

// Whether the caption carries the status and the command line. Changing it rebuilds the caption.
void SetShowStatusInTitle(bool show);
bool ShowStatusInTitle();
