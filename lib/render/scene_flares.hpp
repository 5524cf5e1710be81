#pragma once

// The tables of the sun and light flares (scene_flares.cpp): a glow sprite at the light and,
// for the sun seen from a first-person view, a chain of fifteen lens-flare sprites along the
// line from the light to the screen centre.

// Sprites of the sun's flare: the glow and the chain.
inline constexpr int kFlareSprites = 16;
// Per sprite: its place on the line (0 at the light, 1 at the screen centre), its size for the
// sun and its alpha. Entry 0 is the glow.
struct FlareSprite {
  float position;
  float size;
  float alpha;
};
extern const FlareSprite kSunFlareSprites[kFlareSprites];
// The glow of a point light (no chain).
inline constexpr float kPointFlareSize = 0.5f;
// The sprite flags of the flare drawing mode.
inline constexpr unsigned kFlareSpriteFlags = 0x8C908u;

// The fade of a flare near a screen edge along one axis: e = |2 x position / extent - 1|; 1
// while e < 0.75, 0 beyond 1, falling linearly between (0.5 at 0.875).
float FlareEdgeFade(float position, float extent);
