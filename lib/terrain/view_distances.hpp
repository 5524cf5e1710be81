#pragma once

// The view distances the landscape draws with, in metres. An island switch sets them to the
// island defaults; a mission's own settings replace them later. Main thread only.

struct ViewDistances {
  float terrain = 900.0f;
  float objects = 900.0f;
  float shadows = 600.0f;
  float further = 250.0f;
};

inline ViewDistances GViewDistances;
