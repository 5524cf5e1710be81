/*
 * Keeps cached pages in three lists by age: used in the current frame, in the one before, or
 * earlier. Inserting or touching a page puts it at the tail of level 0, Age shifts the lists when
 * the frame advances, and First and Next walk from the oldest page to the newest. The counters are
 * cumulative: entry l covers levels 0 to l, so entry 2 holds the totals.
 */
#include "core/files/file_server.hpp"

// The three-level page LRU of the file cache. Every call is made under the server lock.

#include <algorithm>

int FileCacheLru::LevelOf(const FileInCache* e) const {
  return std::min<int32_t>(2, frame_ - e->stamp);
}

void FileCacheLru::Append(int level, FileInCache* e) {
  e->lruPrev = tail_[level];
  e->lruNext = nullptr;
  (tail_[level] ? tail_[level]->lruNext : head_[level]) = e;
  tail_[level] = e;
}

void FileCacheLru::Unlink(int level, FileInCache* e) {
  (e->lruPrev ? e->lruPrev->lruNext : head_[level]) = e->lruNext;
  (e->lruNext ? e->lruNext->lruPrev : tail_[level]) = e->lruPrev;
  e->lruPrev = e->lruNext = nullptr;
}

void FileCacheLru::InsertMostRecent(FileInCache* e, size_t use) {
  e->AddRef();
  e->inLru = true;
  e->stamp = frame_;
  e->counted = use;
  Append(0, e);
  for (int l = 0; l < 3; ++l) {
    ++count_[l];
    bytes_[l] += use;
  }
}

void FileCacheLru::Touch(FileInCache* e) {
  if (!e->inLru) return;
  if (e->stamp == frame_) {
    Unlink(0, e);
    Append(0, e);
    return;
  }
  const int level = LevelOf(e);
  Unlink(level, e);
  // A page from level 1 leaves entries 1 and 2 here and joins all three below, so in the end only
  // entry 0 grows.
  for (int l = level; l < 3; ++l) {
    --count_[l];
    bytes_[l] -= e->counted;
  }
  e->stamp = frame_;
  Append(0, e);
  for (int l = 0; l < 3; ++l) {
    ++count_[l];
    bytes_[l] += e->counted;
  }
}

size_t FileCacheLru::Remove(FileInCache* e) {
  if (!e->inLru) return 0;
  const int level = LevelOf(e);
  Unlink(level, e);
  for (int l = level; l < 3; ++l) {
    --count_[l];
    bytes_[l] -= e->counted;
  }
  const size_t use = e->counted;
  e->stamp = static_cast<int32_t>(0x80000000u);
  e->counted = 0;
  e->inLru = false;
  // The list's reference goes last: it may be the final one, so e must not be read afterwards.
  e->Release();
  return use;
}

void FileCacheLru::Age() {
  // Level 1 joins the end of level 2; level 0 becomes level 1.
  if (head_[1]) {
    head_[1]->lruPrev = tail_[2];
    (tail_[2] ? tail_[2]->lruNext : head_[2]) = head_[1];
    tail_[2] = tail_[1];
  }
  head_[1] = head_[0];
  tail_[1] = tail_[0];
  head_[0] = tail_[0] = nullptr;
  count_[1] = count_[0];
  bytes_[1] = bytes_[0];
  count_[0] = 0;
  bytes_[0] = 0;
  // Raising the frame moves the result of LevelOf in step with the shifted lists, without touching
  // any stamp.
  ++frame_;
}

void FileCacheLru::Clear() {
  while (FileInCache* e = First()) Remove(e);
}

FileInCache* FileCacheLru::First() const {
  for (int l = 2; l >= 0; --l) {
    if (head_[l]) return head_[l];
  }
  return nullptr;
}

// Ask for the successor before removing e, because Remove resets the link and the stamp used here.
FileInCache* FileCacheLru::Next(FileInCache* e) const {
  if (e->lruNext) return e->lruNext;
  for (int l = LevelOf(e) - 1; l >= 0; --l) {
    if (head_[l]) return head_[l];
  }
  return nullptr;
}
