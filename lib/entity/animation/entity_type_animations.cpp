// The model animations of an entity type and the binding of their sources.

#include <cstdio>

#include "config/tree/param_value.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "entity/animation/animation_source.hpp"
#include "entity/entity.hpp"
#include "entity/entity_type.hpp"
#include "model/animation/animation_holder.hpp"

namespace {

// A null or non-class parent gives a null entry, so lookups can be chained: the "user" branch
// passes its `sources` here unchecked, and the test of the result covers both steps.
ParamEntryPtr Member(const ParamEntryPtr& cls, const char* name) {
  if (cls.IsNull() || !cls->IsClass()) return ParamEntryPtr();
  return cls->FindEntry(name);
}

const char* AnimationName(const AnimationType* animation) { return animation ? animation->GetName().CStr() : ""; }

// Ignores the visual state: the damage is the entity's own, whichever state is drawn.
float TotalDamage(const Entity& entity, const EntityVisualState&) { return entity.GetTotalDamageClamped(); }

}  // namespace

int EntityType::NAnimationSources() const { return animationSources_.Size(); }

// An index out of range gives null, which the posing code reads as phase 0.
AnimationSource* EntityType::GetAnimationSource(int i) const {
  return i >= 0 && i < animationSources_.Size() ? animationSources_[i].GetRef() : nullptr;
}

// Creates the holder on first use. Until something calls this, a type whose model brings no
// animations has no holder at all, and AnimationsFor returns null.
AnimationHolder& EntityType::GetAnimationHolder() {
  if (!animations_) animations_.Reset(new AnimationHolder);
  return *animations_;
}

// The model's own animations win over those loaded from the type's config. Source indices follow
// the holder chosen here, so binding and posing must both ask this method.
const AnimationHolder* EntityType::AnimationsFor(const LODShape* model) const {
  if (model && model->GetAnimationHolder()) return model->GetAnimationHolder();
  return animations_.Get();
}

// Each call takes a fresh state pair, so two user animations never share a phase. The period is
// the time in seconds for one phase unit: an animPeriod of 4 gives a rate of 0.25. Zero or
// negative periods become 1, which also keeps the division valid.
AnimationSource* EntityType::CreateUserSource(const ParamEntryPtr& cls) {
  float period = 1.0f;
  if (const ParamEntryPtr p = cls >> "animPeriod") period = p->GetFloat();
  if (period <= 0.0f) period = 1.0f;
  float initPhase = 0.0f;
  if (const ParamEntryPtr p = Member(cls, "initPhase")) initPhase = p->GetFloat();
  return new AnimationSourceUser(userIndexCount_++, 1.0f / period, initPhase);
}

AnimationSource* EntityType::CreateDirectSource(const char* name) {
  if (!name) {
    char generated[32];
    // The name carries the index that the next statement takes: with three pairs handed out, the
    // source is "User3" and owns pair 3.
    std::snprintf(generated, sizeof(generated), "User%d", userIndexCount_);
    return new AnimationSourceDirect(generated, userIndexCount_++);
  }
  // Reusing a bound source of the same name, in any case, makes its animations share one state
  // pair, so they move together.
  for (const Ref<AnimationSource>& bound : animationSources_) {
    if (bound.NotNull() && CompareNoCase(bound->GetName().CStr(), name) == 0) return bound;
  }
  return new AnimationSourceDirect(name, userIndexCount_++);
}

// Handles a source defined by a config class. Only "hit" is known here; other texts are logged and
// become a direct source named by that text, so the animation can still be driven by setting its
// phase.
AnimationSource* EntityType::CreateAnimationSource(const AnimationType* animation, const ParamEntryPtr& sourceClass) {
  const ParamEntryPtr sourceEntry = sourceClass >> "source";
  const RStringCT source = sourceEntry ? sourceEntry->GetValue() : RStringCT();
  if (CompareNoCase(source.CStr(), "hit") == 0) {
    const ParamEntryPtr hit = sourceClass >> "hitpoint";
    const ParamEntryPtr raw = Member(sourceClass, "raw");
    return new AnimationSourceHit(source.CStr(), hit ? hit->GetValue().CStr() : "", raw ? raw->GetBool() : false);
  }
  LogMessage("%s: %s - unknown animation source %s (defined in AnimationSources::%s)", GetName().CStr(),
             AnimationName(animation), source.CStr(), sourceClass ? sourceClass->GetName().CStr() : "");
  return CreateDirectSource(source.CStr());
}

// Tries the meanings of a source name in a fixed order, and the first match wins. The subclass
// hook comes first and sees the name with any "::" still on it.
AnimationSource* EntityType::BindAnimationSource(const AnimationType* animation, const char* sourceName) {
  const char* name = sourceName ? sourceName : "";
  // 0. Source names the subclass handles itself.
  if (AnimationSource* own = CreateAnimationSourceByName(animation, name)) return own;
  const ParamEntryPtr cls = GetParamClass();
  bool useClass = true;
  // 1. A "::" prefix names a standard source even where the type defines one of that name.
  if (name[0] == ':' && name[1] == ':') {
    // "::time" goes on as "time" and, with the config step skipped, reaches the simulation time.
    name += 2;
    useClass = false;
  }
  // 2.
  if (useClass) {
    const ParamEntryPtr sources = Member(cls, "AnimationSources");
    if (sources && sources->IsClass()) {
      // The list holds the sources bound for earlier animations of this same pass, so the order of
      // animations decides which one creates a shared source.
      for (const Ref<AnimationSource>& bound : animationSources_) {
        if (bound.NotNull() && CompareNoCase(bound->GetName().CStr(), name) == 0) return bound;
      }
      if (const ParamEntryPtr entry = sources->FindEntry(name); entry && entry->IsClass()) {
        return CreateAnimationSource(animation, entry);
      }
    }
  }
  // 3.
  if (CompareNoCase(name, "damage") == 0) return new AnimationSourceMemberFuncVisualState(TotalDamage);
  // 4.
  if (CompareNoCase(name, "time") == 0) return new AnimationSourceTime(name);
  if (CompareNoCase(name, "clockHour") == 0) return new AnimationSourceClockHour(name);
  if (CompareNoCase(name, "clockMinute") == 0) return new AnimationSourceClockMinute(name);
  if (CompareNoCase(name, "clockSecond") == 0) return new AnimationSourceClockSecond(name);
  // 5.
  if (CompareNoCase(name, "user") == 0) {
    if (cls.IsNull()) return CreateDirectSource(nullptr);
    const ParamEntryPtr sources = cls >> "AnimationSources";
    // The config entry is looked up by the animation's name, not by the source's, since every such
    // source is just called "user".
    const ParamEntryPtr entry = Member(sources, AnimationName(animation));
    if (entry && entry->IsClass()) return CreateUserSource(entry);
    WarningMessage("Animation source %s not found in %s", AnimationName(animation), cls->GetContext().CStr());
    return CreateDirectSource(nullptr);
  }
  // 6.
  if (CompareNoCase(name, "direct") == 0) {
    LogMessage("%s: %s - Anonymous direct sources are no longer supported", GetName().CStr(), AnimationName(animation));
    return CreateDirectSource("");
  }
  // 7.
  if (cls.NotNull()) {
    LogMessage("%s: %s - unknown animation source %s", GetName().CStr(), AnimationName(animation), name);
  }
  // The name is kept, so later animations with the same unknown source name can join this one's
  // state pair.
  return CreateDirectSource(name);
}

// Source i must belong to animation i of the holder: phase lookups and posing use one index for
// both. Hence one entry is added per animation, even when the source is shared.
void EntityType::BindAnimationSources(const AnimationHolder& holder) {
  animationSources_.Clear();
  userIndexCount_ = 0;
  for (int i = 0; i < holder.Size(); i++) {
    const AnimationType* animation = holder[i];
    const char* source = animation->GetSource().IsEmpty() ? "user" : animation->GetSource().CStr();
    // The binders return either a new object or one already in the list; the Ref made here holds
    // it in both cases.
    animationSources_.Add(Ref<AnimationSource>(BindAnimationSource(animation, source)));
  }
  // Entities start their state pairs at the sources' initial phases.
  AutoArray<float>& defaults = SourceDefaults();
  // Sized only after the loop, when the number of pairs handed out is final.
  defaults.Resize(userIndexCount_);
  for (float& d : defaults) d = 0.0f;
  for (const Ref<AnimationSource>& s : animationSources_) {
    // Only rate-driven sources carry an initial phase; the pairs of direct sources stay at 0.
    const auto* user = dynamic_cast<const AnimationSourceUser*>(s.GetRef());
    if (user && user->GetUserIndex() < defaults.Size()) defaults[user->GetUserIndex()] = user->GetInitPhase();
  }
}

// Loading has to come before binding, which walks the holder's animations. The config is read only
// for a model without a holder of its own.
void EntityType::InitShapeAnimations(LODShape* model) {
  if (!model) return;
  if (!model->GetAnimationHolder()) {
    const ParamEntryPtr animations = Member(GetParamClass(), "Animations");
    if (animations && animations->IsClass()) GetAnimationHolder().Load(model, animations);
  }
  if (const AnimationHolder* holder = AnimationsFor(model)) BindAnimationSources(*holder);
}

void EntityType::DeinitShapeAnimations(LODShape* model) {
  animationSources_.Clear();
  userIndexCount_ = 0;
}

// Level data is prepared only in the type's own holder, so InitShapeAnimations must have run
// first; a model's own holder is left alone.
void EntityType::InitShapeLevelAnimations(LODShape* model, int level) {
  if (!model || model->GetAnimationHolder() || !model->GetSkeleton() || !animations_) return;
  animations_->LevelLoaded(model, level);
}

void EntityType::DeinitShapeLevelAnimations(LODShape* model, int level) {
  if (!model || model->GetAnimationHolder() || !animations_) return;
  animations_->LevelUnloaded(model, level);
}

// Gathers one phase per animation, in holder order, and lets the holder turn them into bone
// matrices. Without a holder the list comes back empty, and Entity::GetBoneMatrices then uses
// identity for each bone.
void EntityType::PoseLevel(const LODShape* model, int level, const Entity* entity, const EntityVisualState& state,
                           AutoArray<Matrix4P>& matrices) const {
  const AnimationHolder* holder = AnimationsFor(model);
  if (!holder) {
    matrices.Clear();
    return;
  }
  AutoArray<float> values;
  values.Resize(holder->Size());
  for (int i = 0; i < holder->Size(); i++) {
    const AnimationSource* source = GetAnimationSource(i);
    values[i] = source ? source->GetPhase(entity, state) : 0.0f;
  }
  holder->PoseLevel(model, level, values.Data(), matrices);
}
