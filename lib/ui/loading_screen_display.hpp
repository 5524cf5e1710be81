#pragma once

// LoadingScreenDisplay: the progress screen of a loading stage, made from a text and a resource
// class ("RscDisplayNotFreeze" unless another is named). Least form: it keeps its text and
// resource, whether it is attached, and the last progress it was given; drawing belongs to the
// UI framework.
//
// Main thread only.

#include <cstdint>

#include "core/strings/rstring.hpp"
#include "ui/framework/display.hpp"

class LoadingScreenDisplay : public Display {
public:
  static constexpr const char* kDefaultResource = "RscDisplayNotFreeze";
  // Progress values run up to this total.
  static constexpr int32_t kProgressTotal = 10000;

  explicit LoadingScreenDisplay(const char* text, const char* resource = kDefaultResource)
      : text_(text), resource_(resource && *resource ? resource : kDefaultResource) {}

  // The loading screen lets nothing simulate or show under it.
  bool SimulationEnabled() const override { return false; }
  bool KeepsScene() const override { return false; }

  bool Activate() override {
    attached_ = true;
    return true;
  }
  bool Deactivate() override {
    attached_ = false;
    return true;
  }
  // Elapsed milliseconds since the screen started, the position and the total (up to 10000).
  void Update(uint32_t elapsedMs, int32_t position, int32_t total) {
    elapsedMs_ = elapsedMs;
    position_ = position;
    total_ = total;
  }

  const RStringCT& GetText() const { return text_; }
  const RStringCT& GetResource() const { return resource_; }
  bool IsAttached() const { return attached_; }
  int32_t GetPosition() const { return position_; }
  int32_t GetTotal() const { return total_; }
  uint32_t GetElapsed() const { return elapsedMs_; }

private:
  RStringCT text_;
  RStringCT resource_;
  bool attached_ = false;
  uint32_t elapsedMs_ = 0;
  int32_t position_ = 0;
  int32_t total_ = kProgressTotal;
};
