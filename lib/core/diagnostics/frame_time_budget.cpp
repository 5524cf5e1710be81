/*
 * Splits a frame's time into per-category allotments and a shared reserve, and keeps both up to
 * date as work is charged or given back. Start sets all values from the step, TimeLeft reads them,
 * and Consume and Return move them down and up. Scopes measure work with the high-resolution timer
 * and charge it on destruction.
 */
#include "core/diagnostics/frame_time_budget.hpp"

#include <algorithm>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/high_res_timer.hpp"

const float FrameTimeBudget::kAllotmentShare[kCategories] = {0.25f, 0.25f, 0.1f, 0.4f, 0.3f, 0.1f, 0.1f, 0.4f};
const float FrameTimeBudget::kBorrowingShare[kCategories] = {0.8f, 0.7f, 0.5f, 0.9f, 0.9f, 0.8f, 0.25f, 0.9f};

FrameTimeBudget::FrameTimeBudget() { Start(0.0f); }

void FrameTimeBudget::Start(float step) {
  for (int i = 0; i < kCategories; i++) {
    used_[i] = 0.0f;
    // With a step of 0.01 s, category 0 gets an allotment of about 0.001 s and saved time of
    // 0.0048 s. The reserve is 0.006 s, so TimeLeft starts at about 0.0058 s.
    allotment_[i] = initialAllotment_[i] = step * kAllotmentFactor * kAllotmentShare[i];
    saved_[i] = step * kReserveFactor * kBorrowingShare[i];
  }
  reserve_ = initialReserve_ = step * kReserveFactor;
  startTick_ = AppTickCount();
  presentStep_ = step;
}

float FrameTimeBudget::TimeLeft(int category) const {
  if (!Valid(category)) return 0.0f;
  return allotment_[category] + std::min(saved_[category], reserve_);
}

float FrameTimeBudget::TimeLeftSince(const FrameTimeBudgetScope& scope) const {
  return TimeLeft(scope.GetCategory()) - HighResTimer::SecondsSince(scope.GetStartTicks());
}

void FrameTimeBudget::Consume(int category, float seconds) {
  if (!Valid(category)) return;
  if (allotment_[category] > seconds) {
    allotment_[category] -= seconds;
    return;
  }
  // With 0.001 s allotted and 0.003 s spent, the excess of 0.002 s comes off both the reserve and
  // this category's saved time, each stopping at zero.
  const float excess = seconds - allotment_[category];
  allotment_[category] = 0.0f;
  reserve_ = std::max(reserve_ - excess, 0.0f);
  saved_[category] = std::max(saved_[category] - excess, 0.0f);
}

void FrameTimeBudget::Return(int category, float used) {
  if (!Valid(category) || !(allotment_[category] > used)) return;
  const float unused = allotment_[category] - used;
  reserve_ += unused;
  // The reserve grows by the full unused time, but every category's borrowing limit grows only by
  // the returning category's share of it.
  for (float& saved : saved_) saved += unused * kBorrowingShare[category];
  allotment_[category] = used;
}

float FrameTimeBudget::Elapsed() const { return static_cast<float>(AppTickCount() - startTick_) * 0.001f; }

float FrameTimeBudget::UsedTotal() const {
  float sum = 0.0f;
  for (float u : used_) sum += u;
  return sum;
}

FrameTimeBudgetScope::FrameTimeBudgetScope(int category, FrameTimeBudget& budget)
    : category_(category), budget_(budget), previous_(budget.activeScope_), startTicks_(HighResTimer::GetTicks()) {
  budget_.activeScope_ = this;
}

FrameTimeBudgetScope::~FrameTimeBudgetScope() {
  budget_.activeScope_ = previous_;
  // The outermost scope's time already contains the nested ones. An uncharged outermost scope
  // therefore also keeps the scopes inside it from being charged.
  if (previous_ == nullptr && category_ != FrameTimeBudget::kUncharged) {
    budget_.Consume(category_, HighResTimer::SecondsSince(startTicks_));
  }
}

FrameTimeBudget& GFrameTimeBudget() {
  static FrameTimeBudget budget;
  return budget;
}

FrameTimeBudget& GTextureTimeBudget() {
  static FrameTimeBudget budget;
  return budget;
}
