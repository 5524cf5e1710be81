// The installed factory of the path planning's caches.

#include "terrain/landscape_ai_caches.hpp"

namespace {

// Keeps one global pointer that is never null, because a default object stands in for null.
const LandscapeAICacheFactory kNoCaches;
const LandscapeAICacheFactory* gFactory = &kNoCaches;

}  // namespace

const LandscapeAICacheFactory& GLandscapeAICacheFactory() { return *gFactory; }

const LandscapeAICacheFactory* SetLandscapeAICacheFactory(const LandscapeAICacheFactory* factory) {
  // Passing this result back later restores the same state.
  const LandscapeAICacheFactory* previous = gFactory == &kNoCaches ? nullptr : gFactory;
  gFactory = factory ? factory : &kNoCaches;
  return previous;
}
