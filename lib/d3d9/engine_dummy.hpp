#pragma once

// EngineDummy: the no-device engine of the dedicated server and of the tests. It draws nothing
// and keeps no frame times. It accepts post effects (handles count up from 1) so that a server
// never reports failures for effects nobody sees, and counts the texture releases it is asked
// for, since it has no textures to release.

#include "render_base/engine.hpp"

class EngineDummy : public Engine {
public:
  EngineDummy() = default;
  bool HasNoDevice() const override { return true; }
  float SmoothedFrameTime() const override { return 0.0f; }
  int CreatePostEffect(const char* name, int priority) override { return nextPostEffect_++; }
  void ReleaseTextures(bool all) override { (all ? textureFlushes_ : textureReleases_)++; }
  void SceneChanged() override { sceneChanges_++; }
  int SceneChanges() const { return sceneChanges_; }
  // Releases that kept the textures in use, and full flushes.
  int TextureReleases() const { return textureReleases_; }
  int TextureFlushes() const { return textureFlushes_; }

private:
  int nextPostEffect_ = 1;
  int textureReleases_ = 0;
  int textureFlushes_ = 0;
  int sceneChanges_ = 0;
};
