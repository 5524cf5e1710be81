/*
 * Appends non-empty lines at the back and drops the oldest beyond kMaxLines (32).
 */
#include "ui/multiplayer/chat_list.hpp"

void ChatList::AddLine(int channel, const AIBrain*, const char* text, bool playerMessage, int) {
  if (!text || !*text) return;
  lines_.push_back(Line{channel, text, playerMessage});
  while (lines_.size() > kMaxLines) lines_.pop_front();
}
