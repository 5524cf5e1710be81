#pragma once

// The eye accommodation the view adapts to from the scene's sun and sky light: how bright the
// scene looks in a direction. The world falls back on it while the renderer has measured no
// accommodation of its own from the picture.

struct Color;
class Landscape;
class Scene;
class Vector3;

// The main light's accommodation for a look in `direction` (unit vector): `lightDirection` is
// the way the light travels (from the sun into the scene), `diffuse` and `ambient` its two
// colours, `sky` the sky's colour at the light's elevation, and `sunSeen` says whether the sun
// is in sight (used only while it is above the horizon). `heightScale` widens (above 1) or
// narrows how much of the sky a direction sees. The result lies in [0.0003, 4].
float MainLightEyeAccommodation(const Vector3& lightDirection, const Color& diffuse, const Color& ambient,
                                const Color& sky, const Vector3& direction, float heightScale, bool sunSeen);

// Whether nothing of the terrain lies between `from` and the sun within `viewDistance` (the
// search reaches 1.1 times as far). Without a landscape the sun is in sight.
bool SunInSight(const Landscape* landscape, const Vector3& from, const Vector3& towardSun, float viewDistance);

// The scene camera's accommodation: the look along the camera's direction, with the sun's sight
// tested from the camera. A scene without its sun-and-moon light or camera gives 1.
float EyeAccommodationFromLight(const Scene& scene);
