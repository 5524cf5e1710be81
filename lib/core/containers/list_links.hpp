#pragma once

// Intrusive list nodes, and list links: links that their target keeps in a list of its own so
// that it can null all of them when it dies.
//
// - TLink<N>: a node of a singly linked list; SList: the head of such a list.
// - BaseLink: a TLink<0> plus the target; it sits in its target's SList while it points there.
//   RemoveLinks is the target base: when destroyed it frees every link in its list.
// - TLinkBidir<N>: a node of a circular doubly linked list whose head is a sentinel node;
//   TListBidir<T, N> is such a list of objects that derive from TLinkBidir<N>. N tells apart
//   several nodes of one object, one for each list it can be in.
//
// Nodes are registered by address: arrays move them by copy and destruction (kArrayPinned),
// and copying a node never copies its list membership.
//
// Thread affinity: no locks. A list, and every link or node in it, is used by one thread at a
// time.

#include <cstddef>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/containers/ref_count.hpp"

template <int N = 0>
class TLink {
public:
  static constexpr bool kArrayPinned = true;

  TLink() = default;
  TLink(const TLink&) : next_(nullptr) {}
  TLink& operator=(const TLink&) { return *this; }

  TLink* next_ = nullptr;
};

// The head of a singly linked list of Item objects, linked through their Node base.
template <class Item, class Node = TLink<0>>
class SList {
public:
  SList() = default;
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;

  bool Empty() const { return head_ == nullptr; }
  Item* First() const { return head_ ? static_cast<Item*>(head_) : nullptr; }
  static Item* Next(const Item* item) {
    Node* n = static_cast<const Node*>(item)->next_;
    return n ? static_cast<Item*>(n) : nullptr;
  }
  // Pushes item at the front.
  void Insert(Item* item) {
    Node* n = item;
    n->next_ = head_;
    head_ = n;
  }
  // Takes item out of the list, walking from the head to it; logs "Item not in list" and
  // leaves the list alone when the walk does not find it.
  void Delete(Item* item) {
    Node* n = item;
    for (Node** p = &head_; *p; p = &(*p)->next_) {
      if (*p == n) {
        *p = n->next_;
        n->next_ = nullptr;
        return;
      }
    }
    LogMessage("%s", "Item not in list");
  }

private:
  Node* head_ = nullptr;
};

class RemoveLinks;

// A link that its target lists: reads null once the target died.
class BaseLink : public TLink<0> {
public:
  BaseLink() = default;
  explicit BaseLink(RemoveLinks* target) { Attach(target); }
  BaseLink(const BaseLink& src) : TLink<0>() { Attach(src.target_); }
  BaseLink& operator=(const BaseLink& src) {
    if (&src != this) Assign(src.target_);
    return *this;
  }
  BaseLink& operator=(RemoveLinks* target) {
    Assign(target);
    return *this;
  }
  ~BaseLink() { Free(); }

  // Takes the link out of its target's list and nulls it.
  inline void Free();
  RemoveLinks* GetTarget() const { return target_; }
  bool IsNull() const { return target_ == nullptr; }

private:
  friend class RemoveLinks;
  inline void Attach(RemoveLinks* target);
  // Out of the old target's list first, then onto the new one.
  void Assign(RemoveLinks* target) {
    Free();
    Attach(target);
  }

  RemoveLinks* target_ = nullptr;
};

// Base of every object that list links can point at.
class RemoveLinks : public RefCount {
public:
  RemoveLinks() = default;
  // A copy is another object: links to the source stay with the source.
  RemoveLinks(const RemoveLinks& src) : RefCount(src) {}
  RemoveLinks& operator=(const RemoveLinks&) { return *this; }
  // Frees the first link while there is one, so every link to the object reads null after.
  ~RemoveLinks() override {
    while (BaseLink* link = links_.First()) link->Free();
  }

  bool HasLinks() const { return !links_.Empty(); }

private:
  friend class BaseLink;
  SList<BaseLink, TLink<0>> links_;
};

inline void BaseLink::Attach(RemoveLinks* target) {
  target_ = target;
  if (target_) target_->links_.Insert(this);
}

inline void BaseLink::Free() {
  if (!target_) return;
  target_->links_.Delete(this);
  target_ = nullptr;
}

// A node of a circular doubly linked list with a sentinel head. Unlinked: both fields null.
template <int N = 0>
class TLinkBidir {
public:
  static constexpr bool kArrayPinned = true;

  TLinkBidir() = default;
  // A copy is not in any list.
  TLinkBidir(const TLinkBidir&) {}
  TLinkBidir& operator=(const TLinkBidir&) { return *this; }
  // A node never outlives its place in a list.
  ~TLinkBidir() { Unlink(); }

  bool IsLinked() const { return next_ != nullptr; }
  // Nothing when unlinked; otherwise the neighbours are joined and both fields nulled.
  void Unlink() {
    if (!next_ && !prev_) return;
    if (prev_) prev_->next_ = next_;
    if (next_) next_->prev_ = prev_;
    next_ = nullptr;
    prev_ = nullptr;
  }

  TLinkBidir* next_ = nullptr;
  TLinkBidir* prev_ = nullptr;
};

// A circular list of T objects (each a TLinkBidir<N>) with a sentinel head node.
template <class T, int N = 0>
class TListBidir {
  using Node = TLinkBidir<N>;

public:
  TListBidir() { head_.next_ = head_.prev_ = &head_; }
  TListBidir(const TListBidir&) = delete;
  TListBidir& operator=(const TListBidir&) = delete;
  // Items that are still in the list are unlinked; they live on.
  ~TListBidir() { Clear(); }

  bool Empty() const { return head_.next_ == &head_; }
  // Walks the list.
  int Size() const {
    int n = 0;
    for (const Node* p = head_.next_; p != &head_; p = p->next_) n++;
    return n;
  }
  T* First() const { return Item(head_.next_); }
  T* Last() const { return Item(head_.prev_); }
  T* Next(const T* item) const { return Item(static_cast<const Node*>(item)->next_); }
  T* Prev(const T* item) const { return Item(static_cast<const Node*>(item)->prev_); }

  // Appends item at the tail (taking it out of any list it is in first).
  void Insert(T* item) { InsertAfter(head_.prev_, item); }
  // Puts item at the head.
  void InsertFirst(T* item) { InsertAfter(&head_, item); }
  // Takes item out of the list (it must be in this list or in none).
  void Delete(T* item) { static_cast<Node*>(item)->Unlink(); }
  // Unlinks every item.
  void Clear() {
    while (!Empty()) head_.next_->Unlink();
  }

private:
  T* Item(const Node* n) const {
    return n == &head_ ? nullptr : static_cast<T*>(const_cast<Node*>(n));
  }
  void InsertAfter(Node* where, T* item) {
    Node* n = item;
    if (n == where) return;
    n->Unlink();
    n->prev_ = where;
    n->next_ = where->next_;
    where->next_->prev_ = n;
    where->next_ = n;
  }

  Node head_;
};
