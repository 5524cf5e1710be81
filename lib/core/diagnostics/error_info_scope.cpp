/*
 * Open scopes form a stack linked through _outer, with GCurrent at the innermost, and each holds
 * its notes in a circular list around _head. A note enters at the tail and leaves either through
 * TakeFirst or when the scope ends.
 */
#include "core/diagnostics/error_info_scope.hpp"

ErrorInfoScope* ErrorInfoScope::GCurrent = nullptr;

// _propagate stays false without an enclosing scope, so the destructor can use _outer unchecked
// when it is true.
ErrorInfoScope::ErrorInfoScope(bool propagate) : _outer(GCurrent), _propagate(propagate && GCurrent != nullptr) {
  _head.next_ = _head.prev_ = &_head;
  GCurrent = this;
}

ErrorInfoScope::~ErrorInfoScope() {
  assert(GCurrent == this && "error-info scopes must end in reverse order");
  GCurrent = _outer;
  if (_propagate && !Empty()) {
    // Splice the whole chain behind the enclosing scope's last note in one step.
    Node* first = _head.next_;
    Node* last = _head.prev_;
    Node* tail = _outer->_head.prev_;
    tail->next_ = first;
    first->prev_ = tail;
    last->next_ = &_outer->_head;
    _outer->_head.prev_ = last;
  } else {
    while (!Empty()) delete static_cast<ErrorInfo*>(_head.next_);
  }
  _head.next_ = _head.prev_ = nullptr;  // nothing left to unlink
}

void ErrorInfoScope::Add(ErrorInfo* note) {
  if (!note) return;
  // A note still linked in another list is moved, since one node cannot sit in two lists.
  note->Unlink();
  Node* tail = _head.prev_;
  note->prev_ = tail;
  note->next_ = &_head;
  tail->next_ = note;
  _head.prev_ = note;
}

ErrorInfo* ErrorInfoScope::TakeFirst() {
  if (Empty()) return nullptr;
  ErrorInfo* note = static_cast<ErrorInfo*>(_head.next_);
  note->Unlink();
  return note;
}
