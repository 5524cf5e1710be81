#include "core/files/file_server_deferred_release.hpp"

#include <algorithm>
#include <cstring>

#include "core/diagnostics/app_frame_functions.hpp"

void DeferredReleaseList::ReleaseBlock::Append(const RefCount* object) {
  if (size == capacity) {
    // Grow by half the capacity (at least 1).
    const int grown = capacity + std::max(capacity / 2, 1);
    auto** bigger = new const RefCount*[static_cast<size_t>(grown)];
    std::memcpy(bigger, items, sizeof(const RefCount*) * static_cast<size_t>(size));
    if (items != inPlace) delete[] items;
    items = bigger;
    capacity = grown;
  }
  items[size++] = object;
}

void DeferredReleaseList::ReleaseBlock::ShrinkToInPlace() {
  if (items == inPlace) return;
  delete[] items;
  items = inPlace;
  capacity = kInPlace;
  size = 0;
}

DeferredReleaseList::~DeferredReleaseList() {
  Drain();
  FreeBlocks();
}

DeferredReleaseList::ReleaseBlock* DeferredReleaseList::PopBlock() {
  // The link is the block's first member.
  return reinterpret_cast<ReleaseBlock*>(list_.Pop());
}

void DeferredReleaseList::PushBlock(ReleaseBlock* block) { list_.Push(&block->link); }

void DeferredReleaseList::Push(const RefCount* object) {
  if (!object) return;
  object->AddRef();
  DeferRelease(object);
}

void DeferredReleaseList::DeferRelease(const RefCount* object) {
  if (!object) return;
  ReleaseBlock* block = PopBlock();
  if (!block) block = new ReleaseBlock();
  block->Append(object);
  count_.fetch_add(1, std::memory_order_release);
  PushBlock(block);
}

void DeferredReleaseList::KeepEmptied(ReleaseBlock* kept) {
  if (!kept) return;
  // Every pointer of the kept block has been taken, so a block that grew beyond its in-place
  // room is now less than half used: it goes back to the in-place 256.
  kept->size = 0;
  if (kept->capacity > kInPlace) kept->ShrinkToInPlace();
  PushBlock(kept);
}

int DeferredReleaseList::Drain() {
  int released = 0;
  ReleaseBlock* kept = nullptr;
  while (ReleaseBlock* block = PopBlock()) {
    // A release may park again (a handler that holds handlers): that lands in a block still on
    // the list (or a new one), which this loop pops in turn.
    for (int i = 0; i < block->size; i++) {
      const RefCount* object = block->items[i];
      count_.fetch_sub(1, std::memory_order_acq_rel);
      object->Release();
      ++released;
    }
    block->size = 0;
    if (!kept) {
      kept = block;
    } else {
      delete block;
    }
  }
  KeepEmptied(kept);
  return released;
}

int DeferredReleaseList::CheckEmptyOnDestroy(const char* name) {
  int found = 0;
  ReleaseBlock* kept = nullptr;
  while (ReleaseBlock* block = PopBlock()) {
    if (block->size > 0) {
      LogMessage("No items should be present in %s when destructing", name);
      found += block->size;
      count_.fetch_sub(block->size, std::memory_order_acq_rel);
    }
    block->size = 0;
    if (!kept) {
      kept = block;
    } else {
      delete block;
    }
  }
  KeepEmptied(kept);
  return found;
}

void DeferredReleaseList::FreeBlocks() {
  while (ReleaseBlock* block = PopBlock()) {
    count_.fetch_sub(block->size, std::memory_order_acq_rel);
    delete block;
  }
}

int DeferredReleaseList::TopBlockCapacity() {
  ReleaseBlock* block = PopBlock();
  if (!block) return 0;
  const int capacity = block->capacity;
  PushBlock(block);
  return capacity;
}

DeferredReleaseList& FileServerReleaseList() {
  static DeferredReleaseList list;
  return list;
}
