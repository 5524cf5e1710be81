#pragma once

// The search for a place to attack from. An entity attacking a target keeps two candidate
// places (the near one and the second one) with the best attack results found at them; each
// call of the attack command re-tests the standard candidates every 6 s, samples new ones in
// the ring of the best weapon's window around where the target will be and around the kept
// places, and answers the near place once it is worth nearly as much as firing at the best
// distance would be, or, after the first 5 s, the better of the two places that is worth
// anything at all.
//
// Main thread only.

#include "sim/ai/threat/ai_attack_evaluation.hpp"
#include "sim/armed/entity_ai.hpp"

class TargetNormal;

// TestAttackCandidate's flag word: a kept result was improved at the candidate; the candidate
// lay within the weapons' window and was weighed.
constexpr int kCandidateImproved = 1;
constexpr int kCandidateInRange = 2;

// The heights above the ground an entity attacks from: preferred, lowest and highest (the
// entity's own height above the ground; 30 m preferred and lowest for an aircraft).
struct AttackHeights {
  float preferred = 0.0f;
  float minimum = 0.0f;
  float maximum = 0.0f;
};
AttackHeights AttackHeightsOf(const EntityAIFull& entity);

// The kept results as the evaluation's results, and back.
AttackResult ToAttackResult(const EntityAIFull::AttackScore& score);
EntityAIFull::AttackScore ToAttackScore(const AttackResult& result);

// Weighs the entity attacking the target from `position` at `height` above the ground: nothing
// (0) while the place is impassable for the entity, or lies outside its best weapon's window
// from the target, or beyond what it can see; bit kCandidateInRange once it is weighed, which
// needs a turret that points there (fire-angle factor 0.5) and sees the target from there
// (visibility 0.55); bit kCandidateImproved when a weapon fired from there improves the near
// or the second kept result (by more than a third), which then moves to the place. The
// place's cost counts its lack of cover, the centre's danger there and the way to it; the
// entity expects to live less where its side's enemies see the place.
int TestAttackCandidate(EntityAIFull& entity, const TargetNormal& target, const Vector3& position, float height);

// The search for the attack the entity is set on (`target`), given its best fire result `best`
// and window `range` against it: true with the place to attack from and its result; false
// while the search goes on or when no place is worth it.
bool SearchAttackPosition(EntityAIFull& entity, const TargetNormal& target, const AttackResult& best,
                          const FireRange& range, AttackResult& outResult, Vector3& outPosition);

// Whether the attack the entity is set on is still worth going on with: a kept place is worth
// a tenth of the entity's best fire result against the target (the near one by its net value,
// the second one by its surplus). False when the entity is set on no target.
bool IsAttackStillWorth(EntityAIFull& entity);
