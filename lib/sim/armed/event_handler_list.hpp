#pragma once

// A list of script event handlers as displays, controls and editor objects carry them: each
// added handler gets an id (from a counter that never goes back, so an id is never reused) by
// which a script removes it again, and one event evaluates the handlers from the last added to
// the first, each with _this = the event's arguments in a fresh variable space, in the world's
// script namespace. Without a world no handler runs and every evaluation gives false. A handler
// may change the list it runs from: the evaluation goes on over the handlers the event began with.
//
// Main thread only.

#include "core/containers/auto_array.hpp"
#include "core/strings/rstring.hpp"

class GameValue;

class EventHandlerList {
public:
  struct Entry {
    int id = 0;
    RStringCT code;
  };

  // Appends a handler; its id.
  int Add(const RStringCT& code);
  // Removes the first handler with the id; nothing when there is none.
  void Remove(int id);
  // Removes every handler; the ids go on from where they were.
  void Clear() { entries_.Clear(); }

  int Size() const { return entries_.Size(); }
  const Entry& operator[](int i) const { return entries_[i]; }

  // The handlers as conditions, last added first: true at the first that gives true (the
  // earlier ones do not run), false when none does or the list is empty.
  bool AnyTrue(const GameValue& args) const;
  // The same order: false at the first that gives false, true when all give true (or none).
  bool AllTrue(const GameValue& args) const;
  // The handlers as expressions, last added first: true at the first whose value is the
  // boolean true; values of any other type count as false.
  bool AnyReturnsTrue(const GameValue& args) const;

private:
  AutoArray<Entry> entries_;
  int nextId_ = 0;
};
