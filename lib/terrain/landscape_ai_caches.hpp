#pragma once

// The path planning's caches that the landscape owns: the field cache of the operative maps
// (OperCache), the cache of position locks (LockCache) and the suppression fields
// (SuppressCache). They belong to the path planning above the terrain, which installs the
// factory that makes them (sim/ai/paths/landscape_ai_caches.cpp); the landscape holds them through these
// interfaces from CreateCaches (its constructor) to ReleaseCaches (its destructor); every world
// configuration makes them again (a new world starts with empty caches), and each weather step
// runs the field cache's upkeep (FreeOld).
// Without an installed factory the landscape keeps none.
//
// Main thread only.

#include <memory>

class Landscape;

class IOperCache {
public:
  virtual ~IOperCache() = default;
  // Drops the cached field of a square (nothing outside the map or when none is cached).
  virtual void Invalidate(int x, int z) = 0;
  // Drops the fields nobody used for a long time while many are cached.
  virtual void FreeOld() = 0;
  // The number of cached fields.
  virtual int GetCount() const = 0;
};

class ILockCache {
public:
  virtual ~ILockCache() = default;
  // Whether no square holds a lock field.
  virtual bool IsEmpty() const = 0;
};

class ISuppressCache {
public:
  virtual ~ISuppressCache() = default;
};

// Makes the three caches for a landscape; the base makes none.
class LandscapeAICacheFactory {
public:
  virtual ~LandscapeAICacheFactory() = default;
  virtual std::unique_ptr<IOperCache> NewOperCache(const Landscape& landscape) const { return nullptr; }
  virtual std::unique_ptr<ILockCache> NewLockCache(const Landscape& landscape) const { return nullptr; }
  virtual std::unique_ptr<ISuppressCache> NewSuppressCache(const Landscape& landscape) const { return nullptr; }
};

// The installed factory (never null: the base without one).
const LandscapeAICacheFactory& GLandscapeAICacheFactory();
// Installs the factory (null restores the base); the previous one (null for the base).
const LandscapeAICacheFactory* SetLandscapeAICacheFactory(const LandscapeAICacheFactory* factory);
