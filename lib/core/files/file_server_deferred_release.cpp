#include "core/files/file_server_deferred_release.hpp"

#include <new>

void DeferredReleaseList::Push(const RefCount* object) {
  if (!object) return;
  object->AddRef();
  auto* batch = new Batch;
  batch->link.next = nullptr;
  batch->object = object;
  list_.Push(&batch->link);
}

int DeferredReleaseList::Drain() {
  int released = 0;
  // Releases may push again (a handler that holds handlers): loop until the list stays empty.
  while (platform::SListEntry* entry = list_.Flush()) {
    while (entry) {
      auto* batch = reinterpret_cast<Batch*>(entry);
      entry = entry->next;
      const RefCount* object = batch->object;
      delete batch;
      object->Release();
      ++released;
    }
  }
  return released;
}

DeferredReleaseList& FileServerReleaseList() {
  static DeferredReleaseList list;
  return list;
}
