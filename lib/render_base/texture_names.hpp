#pragma once

// Frame names of animated textures: "folder\\base.NN.ext", a decimal frame number between the
// first two dots after the last backslash, stands for frame NN of an animation. Loading any
// frame name gives the animation's lowest frame; the bank's animation holds every frame found
// on disk or in the mounted banks (AbstractTextBank::FindOrCreateAnimation).
//
// Pure functions of the name; any thread.

#include <string>

// The frame number of a name, or -1 when it is no frame name (procedural names, which start
// with '#', never are). "data\\fire.07.taa" gives 7, "data\\fire..taa" 0, "data\\fire.7b.taa"
// and "fire.07.taa" (no folder) -1.
int AnimatedFrameIndex(const char* name);

// Splits a frame name into the text up to and including the first dot after the last
// backslash, the frame number (read as atoi reads it) and the text from the next dot on. -1
// when the name does not split; `prefix` is then the whole name and `suffix` empty.
int SplitFrameName(const char* name, std::string& prefix, std::string& suffix);

// The name of frame `number` of a split name ("%s%02d%s": at least two digits).
std::string FrameName(const std::string& prefix, int number, const std::string& suffix);
