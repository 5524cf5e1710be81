#pragma once

// The two preload passes of start-up. The main configuration's classes "PreloadTextures" and
// "PreloadConfig" mirror part of the main configuration: a class of the mirror stands for the
// class of the same name at the same place, a text of the mirror is a flag for the entry of the
// same name there.
//
//   PreloadTextures  "\*" the texture named by the entry; "*" the same with ".taa" added when
//                    the name has no extension; "\@*" every texture of the model named by the
//                    entry; "@*" the same with ".t3d" added
//   PreloadConfig    "fastFind" builds the class's name index; "." keeps the class loaded;
//                    "*" keeps it and all its subclasses loaded (also for an unknown flag)
//
// Missing entries and unknown flags are reported ("Preloaded texture %s not found in %s",
// "Preloaded entry %s not found in %s", "Unknown preload flag %s in %s"); nothing is fatal.
// Mirrors nest at most kMaxPreloadDepth classes deep. Main thread, during start-up.

constexpr int kMaxPreloadDepth = 64;

// Who loads a texture, or every texture of a model, ahead of use. The renderer installs one;
// without one the texture pass only checks its mirror.
using TexturePreloader = void (*)(const char* name, bool isModel);
// Returns the previous preloader.
TexturePreloader SetTexturePreloader(TexturePreloader preloader);

void PreloadTextures();
void PreloadConfig();
