#pragma once

// Decoding a texture into a TextureSampler (render_base/surface_info.hpp) for reads on the
// processor, such as a surface's height map. Main thread (it reads the texture's file).

#include "core/containers/ref_count.hpp"
#include "render_base/surface_info.hpp"

// The levels of the texture file (at most TextureSampler::kMaxLevels) in the format it holds;
// a level the source cannot give is zero-filled. Without a factory that accepts the name:
// the warning "Unknown sampler texture type %s."; without a source: "Cannot load sampler
// texture %s." Either way the sampler has no levels. The source is released once decoded.
Ref<TextureSampler> DecodeTextureSampler(const char* name);
