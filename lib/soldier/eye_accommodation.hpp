#pragma once

// The eye accommodation the view adapts to from the scene's sun and sky light at the camera.
// Least form: the scene carries no sun or sky light yet, so the eye stays at full daylight
// adaptation (1); the soldier code grows it into the computation from the scene's lights.

class Scene;

inline float EyeAccommodationFromLight(const Scene& scene) { return 1.0f; }
