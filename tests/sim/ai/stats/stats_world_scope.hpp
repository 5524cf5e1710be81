#pragma once

// Installs a statistics world for one test and puts the program's back.

#include <utility>

#include "sim/ai/stats/ai_stats.hpp"

class StatsWorldScope {
public:
  explicit StatsWorldScope(AIStatsWorld world) : previous_(SetAIStatsWorld(std::move(world))) {}
  ~StatsWorldScope() { SetAIStatsWorld(std::move(previous_)); }
  StatsWorldScope(const StatsWorldScope&) = delete;
  StatsWorldScope& operator=(const StatsWorldScope&) = delete;

private:
  AIStatsWorld previous_;
};
