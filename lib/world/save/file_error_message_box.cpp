#include "world/save/file_error_message_box.hpp"

#include <vector>

#include "world/world.hpp"

namespace {
constexpr int kKeyEscape = 1;
constexpr int kKeyEnter = 28;
constexpr int kKeyNumpadEnter = 156;
}  // namespace

void FileErrorQueueMessageBox::Answer(bool keep) {
  if (GetExitCode() >= 0) return;
  // The notice leaves the queue only while it is still the first one there.
  const std::vector<UserFileNotice>& queue = world_.GetUserFileNotices();
  if (!queue.empty() && queue.front().directory == notice_.directory && queue.front().fileName == notice_.fileName) {
    world_.PopUserFileNotice(keep);
  }
  Exit(keep ? kAnswerKeep : kAnswerDelete);
}

bool FileErrorQueueMessageBox::OnKeyDown(int key) {
  if (key == kKeyEnter || key == kKeyNumpadEnter) Answer(false);
  else if (key == kKeyEscape) Answer(true);
  return true;
}
