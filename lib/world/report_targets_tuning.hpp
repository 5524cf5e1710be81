#pragma once

// The tuning values of the AI's target reporting, read by World::LoadReportTargetsTuning from
// the main configuration ("ReportTargetsChangeFactors", "ReportTargetsEmptyGroupCost").
// Main thread only.

#include "core/containers/auto_array.hpp"

// The change factors in configuration order; 3, 2.5, 2, 1.6, 1.3 by default.
extern AutoArray<float> GReportTargetsChangeFactors;
// The cost of an empty group; 0.4 by default.
extern float GReportTargetsEmptyGroupCost;
