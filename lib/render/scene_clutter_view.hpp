#pragma once

// The ground clutter's view of the drawing scene: its camera, lights, terrain shadow, level
// settings and drawing pool. The scene installs the maker when it is made.

#include <memory>

class ClutterScene;
class Scene;

std::unique_ptr<ClutterScene> MakeSceneClutterView(const Scene& scene);
