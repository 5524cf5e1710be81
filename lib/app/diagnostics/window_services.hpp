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
// Takes `size` bytes a parent tool hands over through the viewer link's inherited section and
// mutex (viewer_messages.hpp): any earlier pending model is dropped; the bytes become the
// pending model (with an empty name) and a redraw is requested. Refused, with a warning and
// false, without both handles ("Handles not inherited."), when the mutex is not had within
// 2 s, or when the size passes the end of the section.
bool ReceiveParentData(uint64_t size);
// Re-reads changed materials and textures, with the freeze watchdog disabled around it.
void ReloadChangedData();
