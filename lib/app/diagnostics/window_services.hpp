#pragma once

// Small services of the main window and the engine pointer: the title from a format, dropping
// pending keyboard messages, the destroy request, the engine's destruction, the hand-over of
// data from a parent process, and reloading changed materials and textures.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

// Formats at most 511 characters (UTF-8) and sets them as the main window's title.
void SetMainWindowTextF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Removes every pending keyboard and character message of the calling thread.
void FlushKeyboardMessages();
// Posts the destroy message to the main window (done by the pump on the window's thread).
void PostDestroyMainWindow();
// Deletes the engine and clears its global pointer.
void DestroyEngine();
// Takes `size` bytes a parent process hands over. This system passes no inherited handles to
// its children, so there is never a block to take: "Handles not inherited." is reported and
// the result is false. Any earlier block is freed first.
bool ReceiveParentData(size_t size);
// The block received last (empty).
const std::vector<uint8_t>& ParentData();
// Re-reads changed materials and textures, with the freeze watchdog disabled around it.
void ReloadChangedData();
