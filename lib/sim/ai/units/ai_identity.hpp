#pragma once

// Generated identities of AI soldiers: a name, face, glasses, voice and pitch drawn from the
// configuration by the soldier's identity types, from seeded draws on a centre counter so that
// every machine generates the same ones.

#include <cstdint>
#include <vector>

#include "core/strings/rstring.hpp"

class Person;

struct UnitIdentity {
  RStringCT name, face, glasses, speaker;
  float pitch = 0.0f;
};

// The entry of n that a draw r in [0, 1] picks: the nearest integer to r * n - 0.5 (ties to
// even), kept within 0 ... n-1.
int IdentityIndexFromDraw(float r, int n);
// The weighted pick of a draw: t = r * the sum of weights less each weight in turn until
// t <= 0; the last entry when none brings it there.
int IdentityWeightedIndex(float r, const std::vector<float>& weights);

// Fills the identity for the person of a side from the counter (advanced once per attempt).
// A name found in `deadNames` is drawn again, up to 100 attempts; after the last the list is
// cleared and the last identity kept. Without a list the first attempt is taken.
void GenerateIdentity(UnitIdentity& identity, const Person& person, int side, int32_t& counter,
                      std::vector<RStringCT>* deadNames = nullptr);

// The names of the current campaign's dead soldiers (its "Dead" list), which generated
// identities avoid while a campaign is running; the campaign's progress fills it.
std::vector<RStringCT>& CampaignDeadNames();
