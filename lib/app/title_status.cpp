/*
 * Composes the caption's status part and hands it to the main window. Update and
 * SetShowStatusInTitle both end in ApplyTitle, and both return early when nothing changed.
 */
#include "app/title_status.hpp"

#include <string>

#include "app/main_window.hpp"
#include "config/strings/stringtable.hpp"

namespace {

bool gShowStatusInTitle = false;

void ApplyTitle() {
  SetMainWindowExtraText(GetTitleStatus().Compose().CStr());
  RefreshMainWindowTitle(gShowStatusInTitle);
}

}  // namespace

RStringCT TitleStatus::Compose() const {
  std::string out;
  if (!text.IsEmpty()) {
    out += ' ';
    out += text.CStr();
  }
  // The lost connection wins when both flags are set: text "Lobby" then gives " Lobby
  // (<lost-connection text>)", and the second note is left out.
  const char* note = lostConnection ? kTitleLostConnectionKey : secondState ? kTitleSecondStateKey : nullptr;
  if (note) {
    out += " (";
    out += LocalizeString(note).CStr();
    out += ')';
  }
  return out.empty() ? RStringCT() : RStringCT(out.data(), static_cast<int>(out.size()));
}

void TitleStatus::Update(bool lost, bool second, const RStringCT& statusText) {
  // Callers may repeat the same values as often as they like; the caption is not rebuilt for them.
  if (lost == lostConnection && second == secondState && statusText == text) return;
  lostConnection = lost;
  secondState = second;
  text = statusText;
  ApplyTitle();
}

TitleStatus& GetTitleStatus() {
  static TitleStatus status;
  return status;
}

void SetShowStatusInTitle(bool show) {
  if (show == gShowStatusInTitle) return;
  gShowStatusInTitle = show;
  ApplyTitle();
}

bool ShowStatusInTitle() { return gShowStatusInTitle; }
