// The world's title effect and its layers of title effects: replacing, fading out, stepping and
// drawing them. Main thread only.

#include "core/diagnostics/app_frame_functions.hpp"
#include "world/titles/title_effect.hpp"
#include "world/world.hpp"

// The old effect is replaced at once, with no fade; null leaves the world without a title effect.
void World::SetTitleEffect(TitleEffect* effect) { titleEffect_ = effect; }

void World::FadeOutTitle(float duration) {
  // This only starts the ending: the effect stays in place, and StepTitles drops it once
  // IsTerminated holds.
  if (titleEffect_) titleEffect_->Terminate(duration);
}

bool World::SetTitleLayer(int layer, TitleEffect* effect) {
  // The layer number comes from scripts: the array grows only up to a fixed number of layers.
  if (layer < 0 || layer >= kMaxTitleLayers) {
    ReportMessage("Title layer %d out of range (0..%d)", layer, kMaxTitleLayers - 1);
    return false;
  }
  // Setting layer 3 on an empty array makes four slots with 0..2 left null, so the loops over the
  // layers must test each slot.
  if (static_cast<size_t>(layer) >= titleLayers_.size()) titleLayers_.resize(static_cast<size_t>(layer) + 1);
  titleLayers_[static_cast<size_t>(layer)] = effect;
  return true;
}

void World::FadeOutTitleLayer(int layer, float duration) {
  if (layer < 0 || static_cast<size_t>(layer) >= titleLayers_.size()) return;
  if (TitleEffect* effect = titleLayers_[static_cast<size_t>(layer)]) effect->Terminate(duration);
}

TitleEffect* World::GetTitleLayer(int layer) const {
  if (layer < 0 || static_cast<size_t>(layer) >= titleLayers_.size()) return nullptr;
  return titleLayers_[static_cast<size_t>(layer)];
}

void World::ClearCutEffects() { titleLayers_.clear(); }

void World::FadeInFromBlack() {
  Ref<TitleEffect> effect = CreateTitleEffect(static_cast<int>(TitleEffectType::BlackIn), RStringCT(), 0.0f);
  SetTitleLayer(0, effect);
}

void World::StepTitles(float deltaT) {
  const bool gameInput = GameHasInput();
  // The title effect advances only while the game has input; the layers further down also advance
  // while the scene is visible.
  if (gameInput && titleEffect_) {
    if (titleEffect_->IsTerminated()) {
      titleEffect_ = nullptr;
    } else {
      titleEffect_->Simulate(deltaT);
    }
  }
  if (!gameInput && !SceneVisible()) return;
  for (Ref<TitleEffect>& layer : titleLayers_) {
    if (!layer) continue;
    if (layer->IsTerminated()) {
      // Only the slot is emptied: erasing it would shift the numbers of the layers after it.
      layer = nullptr;
    } else {
      layer->Simulate(deltaT);
    }
  }
}

void World::DrawTitles() {
  if (!engine_) return;
  const bool gameInput = GameHasInput();
  if (gameInput || SceneVisible()) {
    for (Ref<TitleEffect>& layer : titleLayers_) {
      if (layer && layer->IsReady()) layer->Draw(*engine_);
    }
  }
  // Comes after the layers, which go in ascending order, so the title effect is drawn over them.
  if (gameInput && titleEffect_ && titleEffect_->IsReady()) titleEffect_->Draw(*engine_);
}
