#pragma once

class Texture;

// A texture and one of its mipmap levels (0 the finest), as the texture bank hands them out
// for a draw.
struct MipInfo {
  Texture* texture = nullptr;
  int level = 0;
};
