#pragma once

// The experience units gain for what their groups achieve. Least form: the mission results;
// the values come from the experience configuration and are 0 until it is loaded.

struct ExperienceTable {
  float missionCompleted = 0.0f;
  float missionFailed = 0.0f;
};

// The table in force (main thread).
ExperienceTable& GExperienceTable();
