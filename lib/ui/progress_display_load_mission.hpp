#pragma once

// The loading screens of a mission start. Least form: they keep the loading text, the date and
// time line and (for the mission's own screen) the picture; drawing and layout come with the
// menus subsystem.
//
// Main thread only; owned by counted references (the loading progress holds one).

#include "app/diagnostics/progress.hpp"
#include "core/strings/rstring.hpp"

// The default loading display: a text and the date line (empty when none is shown).
class ProgressDisplayLoading : public ProgressDisplay {
public:
  ProgressDisplayLoading(const char* text, const char* date) : text_(text), date_(date) {}
  const RStringCT& GetText() const { return text_; }
  const RStringCT& GetDate() const { return date_; }
  // The picture the screen shows; empty for the default display.
  virtual const RStringCT& GetPicture() const { return noPicture_; }

private:
  RStringCT text_;
  RStringCT date_;
  RStringCT noPicture_;
};

// The mission's own loading screen, with the picture the mission names.
class ProgressDisplayLoadMission : public ProgressDisplayLoading {
public:
  ProgressDisplayLoadMission(const char* text, const char* date, const char* picture)
      : ProgressDisplayLoading(text, date), picture_(picture) {}
  const RStringCT& GetPicture() const override { return picture_; }

private:
  RStringCT picture_;
};
