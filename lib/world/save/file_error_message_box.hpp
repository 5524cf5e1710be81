#pragma once

// The message box for the first queued notice about a user file that failed to load. It shows
// the notice's text; the player's answer takes the notice off the world's queue: OK (Enter)
// drops it, Escape keeps it on the list that stops the same file from being reported again.
// Main thread only.

#include "ui/framework/display.hpp"
#include "world/save/save_identity.hpp"

class World;

class FileErrorQueueMessageBox : public Display {
public:
  // The exit codes of the two answers.
  static constexpr int kAnswerDelete = 1;
  static constexpr int kAnswerKeep = 2;

  FileErrorQueueMessageBox(World& world, const UserFileNotice& notice) : world_(world), notice_(notice) {}

  const UserFileNotice& Notice() const { return notice_; }
  // Closes the box with the answer; the notice leaves the queue (kept on request) while it is
  // still the first one queued. A second answer changes nothing.
  void Answer(bool keep);

  // The box is modal: it takes every key.
  bool OnKeyDown(int key) override;
  bool OnKeyUp(int key) override { return true; }

private:
  World& world_;
  UserFileNotice notice_;
};
