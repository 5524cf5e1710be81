// Which visual state an entity draws: the history kept for interpolation, the render state
// chosen (and blended) once per drawn frame, and the age of what is drawn.

#include <mutex>

#include "entity/entity.hpp"
#include "entity/entity_services.hpp"

namespace {

// The process-wide lock under which render states are rebuilt.
std::mutex& RenderStateLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

float Entity::RenderAge() const {
  const Object* root = GetAttachmentRoot();
  const Entity* rootEntity = DynCast<Entity>(root);
  const float age = rootEntity ? rootEntity->spanB_ : spanB_;
  if (InterpolationAllowed() && age > 0.0f) {
    const EntityServices& services = GEntityServices();
    const Object* container = rootEntity ? rootEntity->GetContainer() : nullptr;
    if (services.IsCameraFocus(root) || (container && services.IsCameraFocus(container))) return 0.0f;
  }
  return age;
}

AutoArray<float> Entity::RecentStepDurations() const {
  AutoArray<float> steps;
  steps.Realloc(recentCount_);
  for (int i = 0; i < recentCount_; i++) steps.Add(recentSteps_[(recentHead_ + i) % kRecentSteps]);
  return steps;
}

void Entity::AdvanceHistory(float dt) {
  const float lag = RenderAge();
  if (InterpolationAllowed() && lag > 0.0f) {
    // The state simulated so far stays in the history as it is; the step writes a copy.
    Ref<ObjectVisualState> next(GetVisualState()->Clone());
    static_cast<EntityVisualState&>(*next).SetStepDuration(dt);
    SetVisualState(next.GetRef());
    history_.Add(next);
    const int n = history_.Size();
    float rest = simulationTime_ - dt;
    int i = n - 2;
    for (; i >= 0; i--) {
      rest += static_cast<const EntityVisualState&>(*history_[i + 1]).StepDuration();
      if (rest >= lag) break;
    }
    if (i > 1) history_.Delete(0, i - 1);
  } else if (history_.Size() > 1) {
    history_.Delete(0, history_.Size() - 1);
  }
  HistoryChanged();
  if (recentCount_ < kRecentSteps) {
    recentSteps_[(recentHead_ + recentCount_) % kRecentSteps] = dt;
    recentCount_++;
  } else {
    // Full: the newest takes the oldest's slot.
    recentSteps_[recentHead_] = dt;
    recentHead_ = static_cast<uint8_t>((recentHead_ + 1) % kRecentSteps);
  }
}

void Entity::UpdateRenderVisualState() {
  const int n = history_.Size();
  float d = GetChainSimulationDelay();
  const float lag = RenderAge();
  spanA_ = lag;
  int chosen = n - 1;
  float factor = 0.0f;
  if (n > 1 && d < lag) {
    chosen = 0;
    for (int i = n - 2; i >= 0; i--) {
      const float step = static_cast<const EntityVisualState&>(*history_[i + 1]).StepDuration();
      d += step;
      if (d >= lag) {
        chosen = i;
        factor = step > 0.0f ? (d - lag) / step : 0.0f;
        break;
      }
    }
  }
  if (chosen > 0) {
    history_.Delete(0, chosen);
    HistoryChanged();
  }
  // Most entities are made and many go before they are ever drawn from their history: the
  // render slot is made on the first rebuild.
  if (!renderState_) renderState_ = history_[0]->Clone();
  if (factor > 0.0f && history_.Size() > 1) {
    InterpolateVisualState(*history_[0], *history_[1], factor, *renderState_);
  } else {
    renderState_->Copy(*history_[0]);
  }
}

const ObjectVisualState& Entity::InterpolatedRenderState() const {
  const int frame = GEntityServices().RenderFrame();
  if (renderFrame_.load(std::memory_order_acquire) != frame) {
    std::lock_guard<std::mutex> guard(RenderStateLock());
    if (renderFrame_.load(std::memory_order_relaxed) != frame) {
      const_cast<Entity*>(this)->UpdateRenderVisualState();
      // Published after the rebuild: a reader that sees the frame sees the rebuilt state.
      renderFrame_.store(frame, std::memory_order_release);
    }
  }
  return *renderState_;
}

bool Entity::HasPastStates() const {
  // While others draw, the history changes only where a drawer trims it under the lock, and
  // trimming never lengthens it: a single state stays single, and most entities have no more.
  if (!pastStates_.load(std::memory_order_acquire)) return false;
  // Another drawer may be trimming the history in UpdateRenderVisualState.
  std::lock_guard<std::mutex> guard(RenderStateLock());
  return history_.Size() > 1;
}

const ObjectVisualState& Entity::RenderVisualState() const {
  // The history first: an entity that never stepped has none, and its render age walks the
  // attachment chain.
  if (InterpolationAllowed() && HasPastStates() && RenderAge() > 0.0f) return InterpolatedRenderState();
  return *GetVisualState();
}

float Entity::RenderVisualStateAge() const {
  if (InterpolationAllowed() && RenderAge() > 0.0f) return GetChainSimulationDelay() - spanA_;
  return 0.0f;
}

const ObjectVisualState& Entity::GetVisualStateAtAge(float age) const {
  if (age >= 0.0f && HasPastStates()) return InterpolatedRenderState();
  return *GetVisualState();
}

float Entity::VisualStateAge(const ObjectVisualState& state) const {
  if (&state == renderState_.GetRef()) return 0.0f;
  return GetChainSimulationDelay() - spanA_;
}

void Entity::ResetVisualStateHistory() {
  if (history_.Size() > 1 && VisualStateAge(*GetVisualState()) != 0.0f) {
    history_.Clear();
    history_.Add(Ref<ObjectVisualState>(GetVisualState()));
    HistoryChanged();
  }
  recentHead_ = 0;
  recentCount_ = 0;
  if (local_) historyResetPending_ = true;
}
