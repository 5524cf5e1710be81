#pragma once

// FrameTimeBudget: the time a frame may spend on background work (model and landscape loading,
// AI sensor updates, the side AI centres' thinking), divided among eight work categories. The
// world step starts it once per frame with the time left before the frame is presented; each
// piece of work asks what is left of its category, charges what it spent, and work that finishes
// early gives the rest back to a shared reserve from which the other categories may borrow.
//
// Two instances live for the process: the main budget (main thread only) and the texture
// budget used by texture work on another thread. Neither is locked.

#include <cstdint>

class FrameTimeBudgetScope;

class FrameTimeBudget {
public:
  static constexpr int kCategories = 8;
  // A scope of this category is never charged.
  static constexpr int kUncharged = 8;
  // The single-precision value nearest 0.4 from below: the allotments' part of the step.
  static constexpr float kAllotmentFactor = 0.39999998f;
  static constexpr float kReserveFactor = 0.6f;
  static const float kAllotmentShare[kCategories];
  static const float kBorrowingShare[kCategories];

  // Started with step 0.
  FrameTimeBudget();

  // Opens a new frame budget of `step` seconds; the previous frame's values are replaced.
  void Start(float step);
  // The category's allotment plus the smaller of its saved time and the reserve.
  float TimeLeft(int category) const;
  // TimeLeft of the scope's category minus the seconds since the scope began.
  float TimeLeftSince(const FrameTimeBudgetScope& scope) const;
  // Charges spent time; beyond the allotment the excess is borrowed from the reserve.
  void Consume(int category, float seconds);
  // Gives back the part of the allotment above `used` (0 gives back all of it).
  void Return(int category, float used);
  // Seconds since Start, on the millisecond clock (correct across its wrap).
  float Elapsed() const;
  float UsedTotal() const;

  float GetAllotment(int category) const { return allotment_[category]; }
  float GetInitialAllotment(int category) const { return initialAllotment_[category]; }
  float GetSavedTime(int category) const { return saved_[category]; }
  float GetReserve() const { return reserve_; }
  float GetInitialReserve() const { return initialReserve_; }
  float GetPresentStep() const { return presentStep_; }
  FrameTimeBudgetScope* GetActiveScope() const { return activeScope_; }

private:
  friend class FrameTimeBudgetScope;
  static bool Valid(int category) { return category >= 0 && category < kCategories; }

  float used_[kCategories] = {};
  float allotment_[kCategories] = {};
  float initialAllotment_[kCategories] = {};
  float reserve_ = 0.0f;
  float initialReserve_ = 0.0f;
  float saved_[kCategories] = {};
  uint32_t startTick_ = 0;
  float presentStep_ = 0.0f;
  FrameTimeBudgetScope* activeScope_ = nullptr;
};

// Charges the time between its construction and destruction to a category. Nested scopes of the
// same budget are charged once, by the outermost one. Lives on the stack of the budget's thread.
class FrameTimeBudgetScope {
public:
  FrameTimeBudgetScope(int category, FrameTimeBudget& budget);
  ~FrameTimeBudgetScope();
  FrameTimeBudgetScope(const FrameTimeBudgetScope&) = delete;
  FrameTimeBudgetScope& operator=(const FrameTimeBudgetScope&) = delete;

  int GetCategory() const { return category_; }
  int64_t GetStartTicks() const { return startTicks_; }

private:
  int category_;
  FrameTimeBudget& budget_;
  FrameTimeBudgetScope* previous_;
  int64_t startTicks_;
};

// The main budget (main thread) and the budget of texture work on other threads.
FrameTimeBudget& GFrameTimeBudget();
FrameTimeBudget& GTextureTimeBudget();
