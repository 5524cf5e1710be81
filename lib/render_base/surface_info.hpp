#pragma once

// Surface descriptions: what wheels, feet, bullets and ground clutter meet on a textured
// surface (roughness and dust for driving, sound environment and impact effect, water, bullet
// penetration, hit sound, the clutter types that grow on it and an optional height map). The
// surfaces are read from the classes of "CfgSurfaces" and from surface files by the render
// front (render/surface_match.hpp); the shared empty surface stands for no surface at all.
//
// Immutable once read, except that the ground-clutter code resolves the clutter indices on the
// main thread. Counts are atomic, so references may be released anywhere.

#include <cstdint>
#include <vector>

#include "core/containers/auto_array.hpp"
#include "core/containers/ref_count.hpp"
#include "core/strings/rstring.hpp"

enum class PixelFormat : uint8_t;

// One clutter type of a surface: the cumulative probability up to and including it, its name
// (lower case) and its index among the ground-clutter types (-1 until resolved).
struct SurfaceClutterType {
  float probability = 0.0f;
  RStringCT name;
  int32_t index = -1;
};

// The hit sound of a surface ("soundHit"; absent or unknown texts give None).
enum class SurfaceHitSound : int32_t {
  None, SoftGround, HardGround, Body, Metal, Iron, Building, Foliage, Wood, Glass, GlassArmored, Concrete, Plastic,
  Rubber
};

// A texture decoded into memory for reads on the processor: up to kMaxLevels levels, each a
// buffer of the level's data size whose rows are pitch bytes apart (pitch = size / height).
class TextureSampler : public RefCount, private NoCopy {
public:
  static constexpr int kMaxLevels = 6;
  struct Level {
    int width = 0;
    int height = 0;
    int pitch = 0;
    PixelFormat format{};
    std::vector<uint8_t> data;
  };

  TextureSampler() = default;
  int GetLevelCount() const { return static_cast<int>(levels_.size()); }
  const Level& GetLevel(int index) const { return levels_[static_cast<size_t>(index)]; }
  // Appends a level (no more than kMaxLevels are kept).
  void AddLevel(Level level);

private:
  std::vector<Level> levels_;
};

class SurfaceInfo : public RefCount, private NoCopy {
public:
  static constexpr int kEnvironmentCount = 6;

  // The empty surface: all numbers 0, names empty, no clutter.
  SurfaceInfo() = default;
  // A surface of that name with nothing read yet (the render front reads it).
  explicit SurfaceInfo(const char* name) : name_(name) {}

  // The texture-name pattern of the older kind ("files"), empty when the class has "pattern".
  const RStringCT& GetFiles() const { return files_; }
  // The wildcard pattern for the whole texture name ("pattern").
  const RStringCT& GetPattern() const { return pattern_; }
  // "#" + the CfgSurfaces class name, or the surface file name.
  const RStringCT& GetName() const { return name_; }
  // The name of the configuration class read.
  const RStringCT& GetClassName() const { return className_; }
  float GetRough() const { return rough_; }
  float GetDust() const { return dust_; }
  // 1,000,000 / "bulletPenetrabilityWithThickness" (else "bulletPenetrability"); 0 when neither.
  float GetBulletPenetrability() const { return bulletPenetrability_; }
  // Metres; -1 when the class gives none.
  float GetThickness() const { return thickness_; }
  bool IsWater() const { return water_; }
  const RStringCT& GetSoundEnvironment() const { return soundEnvironment_; }
  const RStringCT& GetImpact() const { return impact_; }
  int GetClutterTypeCount() const { return clutterTypes_.Size(); }
  const SurfaceClutterType& GetClutterType(int index) const { return clutterTypes_[index]; }
  // The ground-clutter code resolves each name to its index.
  void SetClutterIndex(int type, int32_t index) { clutterTypes_[type].index = index; }
  // Null when the surface has none.
  TextureSampler* GetHeightMap() const { return heightMap_; }
  // The weight of sound-environment class `index` (grass, rock, sand, mud, gravel, road); 0
  // past the end.
  float GetEnvironmentWeight(int index) const;
  float GetTerrainClutterFactor() const { return terrainClutterFactor_; }
  SurfaceHitSound GetHitSound() const { return hitSound_; }

private:
  // The reader of surface classes and files (render/surface_match.cpp) fills the fields.
  friend class SurfaceInfoReader;

  RStringCT files_;
  RStringCT pattern_;
  RStringCT name_;
  RStringCT className_;
  float rough_ = 0.0f;
  float dust_ = 0.0f;
  float bulletPenetrability_ = 0.0f;
  float thickness_ = 0.0f;
  bool water_ = false;
  RStringCT soundEnvironment_;
  RStringCT impact_;
  AutoArray<SurfaceClutterType> clutterTypes_;
  Ref<TextureSampler> heightMap_;
  float environmentWeights_[kEnvironmentCount] = {};
  float terrainClutterFactor_ = 0.0f;
  SurfaceHitSound hitSound_ = SurfaceHitSound::None;
};

// The shared empty surface of textures that match no surface class. Never freed.
SurfaceInfo* EmptySurfaceInfo();
