#pragma once

// Error-info scopes: while a loader reads a group of configuration values, values that cannot
// be evaluated are not reported where they fail; the evaluator appends a note to the innermost
// open scope and the loader that opened it decides afterwards what to report. A scope may hand
// its notes to the enclosing scope when it ends, or discard them.
//
// Scopes are stack objects that end in the reverse order of their creation. The innermost one
// is held in one process-wide pointer, not per thread: only the main thread's configuration
// loading opens scopes.

#include <cassert>

#include "core/containers/list_links.hpp"
#include "core/containers/ref_count.hpp"

// One note. A scope owns the notes in its list; destroying a note takes it out of its list.
class ErrorInfo : public TLinkBidir<0>, private NoCopy {
public:
  ErrorInfo() = default;
  virtual ~ErrorInfo() { Unlink(); }
};

// A note with a constant text (the text is not copied: pass a literal or other text that
// outlives the note).
class ErrorInfoText : public ErrorInfo {
public:
  explicit ErrorInfoText(const char* text) : _text(text) {}
  const char* Text() const { return _text; }

private:
  const char* _text;
};

class ErrorInfoScope : private NoCopy {
public:
  // Opens a scope inside the current one. With propagate, the notes go to the enclosing scope
  // when this one ends; without an enclosing scope they are discarded anyway.
  explicit ErrorInfoScope(bool propagate = false);
  // Makes the enclosing scope current again, then moves the notes to it (propagating) or
  // destroys them.
  ~ErrorInfoScope();

  // The innermost open scope, or null. Producers make no note when it is null.
  static ErrorInfoScope* Current() { return GCurrent; }

  // Appends a note; the scope owns it from now on. Null is ignored.
  void Add(ErrorInfo* note);
  // The first note, taken out of the list: the caller owns and deletes it. Null when none.
  ErrorInfo* TakeFirst();
  bool Empty() const { return _head.next_ == &_head; }
  bool Propagates() const { return _propagate; }

private:
  using Node = TLinkBidir<0>;

  static ErrorInfoScope* GCurrent;

  // Sentinel of a circular list of ErrorInfo nodes.
  Node _head;
  ErrorInfoScope* _outer;
  bool _propagate;
};
