// The world's side of the model viewer: showing a model sent as bytes, and the phase, custom
// animation and animation sources of the viewed model.

#include "world/world.hpp"

void World::ViewModel(const void* data, int size, const char* defaultClass, const char* modelName) {
  (void)data;
  (void)size;
  (void)defaultClass;
  (void)modelName;
  modelViewActive_ = true;
}

void World::ViewModelFile(const char* fileName, const char* defaultClass) {
  (void)fileName;
  (void)defaultClass;
}

void World::SetViewerAnimationPhase(float phase) { (void)phase; }

void World::SetViewerAnimation(const char* fileName) { (void)fileName; }

void World::SetViewerAnimationSource(const char* name, float value, float& minValue, float& maxValue) {
  (void)name;
  (void)value;
  minValue = 0.0f;
  maxValue = 1.0f;
}

void World::GetViewerAnimationSources(AutoArray<RStringCT>& names) const { names.Clear(); }
