#include "model/skeleton.hpp"

namespace {

// Appends node n (the virtual root when -1) and its marked descendants in pre-order. The walk
// of a skeleton read from a file is at most its bone count deep (parents come before their
// children), so it recurses over an explicit stack instead of the call stack.
void Walk(const AutoArray<int>& parents, const AutoArray<bool>& marks, AutoArray<uint8_t>& counts,
          AutoArray<int>& bones) {
  struct Frame {
    int node;
    int countSlot;
    int next;  // the next bone to test as a child
    int children;
  };
  AutoArray<Frame> stack;
  stack.Add(Frame{-1, counts.Add(0), 0, 0});
  const int n = parents.Size();
  while (stack.Size() > 0) {
    Frame& top = stack[stack.Size() - 1];
    int child = -1;
    while (top.next < n) {
      const int i = top.next++;
      if (marks[i] && parents[i] == top.node) {
        child = i;
        break;
      }
    }
    if (child < 0) {
      counts[top.countSlot] = static_cast<uint8_t>(top.children);
      stack.Resize(stack.Size() - 1);
      continue;
    }
    top.children++;
    const int slot = counts.Add(0);
    bones.Add(child);
    stack.Add(Frame{child, slot, 0, 0});
  }
}

}  // namespace

int Skeleton::AddBone(const char* name, int parent) {
  if (parent < -1 || parent >= bones_.Size()) parent = -1;
  parents_.Add(parent);
  return bones_.Add(RStringPooled::FromLowerCase(name));
}

int Skeleton::FindBone(const char* name) const {
  if (!name || !*name) return -1;
  for (int i = 0; i < bones_.Size(); i++) {
    if (CompareNoCase(bones_[i].CStr(), name) == 0) return i;
  }
  return -1;
}

void Skeleton::BuildTreeWalk(AutoArray<uint8_t>& childCounts, AutoArray<int>& bones) const {
  AutoArray<bool> all;
  all.Resize(bones_.Size());
  for (int i = 0; i < all.Size(); i++) all[i] = true;
  BuildTreeWalk(all, childCounts, bones);
}

void Skeleton::BuildTreeWalk(const AutoArray<bool>& marks, AutoArray<uint8_t>& childCounts,
                             AutoArray<int>& bones) const {
  childCounts.Clear();
  bones.Clear();
  Walk(parents_, marks, childCounts, bones);
  childCounts.Realloc(childCounts.Size());
  bones.Realloc(bones.Size());
}
