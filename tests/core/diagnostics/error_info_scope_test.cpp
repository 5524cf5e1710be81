/*
 * Drives the stack of error-note scopes with a note type that counts its own destructions, so a
 * test can tell whether notes were kept, handed on or destroyed. FailToEvaluate plays the producer
 * and adds to whichever scope is current; Drain plays the consumer and empties a scope in order.
 * Scopes follow C++ blocks: closing one makes the enclosing one current again and either moves its
 * notes there or destroys them.
 */
#include "core/diagnostics/error_info_scope.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A note that tells the test when it is destroyed.
class CountedNote : public ErrorInfo {
public:
  CountedNote(std::string text, int& destroyed) : text(std::move(text)), _destroyed(destroyed) {}
  ~CountedNote() override { ++_destroyed; }
  std::string text;

private:
  // Refers to the test's own counter, which must outlive the notes; the tests therefore declare it
  // before the scope.
  int& _destroyed;
};

// What a producer does: a note only when a scope is open.
void FailToEvaluate(const char* what, int& destroyed) {
  if (ErrorInfoScope* scope = ErrorInfoScope::Current()) scope->Add(new CountedNote(what, destroyed));
}

std::vector<std::string> Drain(ErrorInfoScope& scope) {
  std::vector<std::string> out;
  // TakeFirst hands over ownership, so the note is deleted here. The cast holds because the
  // drained scope receives nothing but CountedNote objects.
  while (ErrorInfo* note = scope.TakeFirst()) {
    out.push_back(static_cast<CountedNote*>(note)->text);
    delete note;
  }
  return out;
}

TEST(ErrorInfoScope, WithoutAnOpenScopeNoNoteIsMade) {
  int destroyed = 0;
  ASSERT_EQ(ErrorInfoScope::Current(), nullptr);
  FailToEvaluate("a", destroyed);
  EXPECT_EQ(destroyed, 0);
}

TEST(ErrorInfoScope, NestedPropagatingScopesAppendInnerNotesAfterOuterOnes) {
  int destroyed = 0;
  ErrorInfoScope outer;
  FailToEvaluate("outer 1", destroyed);
  {
    ErrorInfoScope middle(true);
    EXPECT_TRUE(middle.Propagates());
    FailToEvaluate("middle 1", destroyed);
    {
      ErrorInfoScope inner(true);
      EXPECT_EQ(ErrorInfoScope::Current(), &inner);
      FailToEvaluate("inner 1", destroyed);
      FailToEvaluate("inner 2", destroyed);
    }
    EXPECT_EQ(ErrorInfoScope::Current(), &middle);
    FailToEvaluate("middle 2", destroyed);
  }
  FailToEvaluate("outer 2", destroyed);
  // "middle 2" follows the inner notes because inner had already closed, and appended them to
  // middle, when it was added.
  EXPECT_EQ(Drain(outer), (std::vector<std::string>{"outer 1", "middle 1", "inner 1", "inner 2", "middle 2", "outer 2"}));
  EXPECT_EQ(destroyed, 6);
  EXPECT_TRUE(outer.Empty());
}

TEST(ErrorInfoScope, NonPropagatingScopeDestroysItsNotes) {
  int destroyed = 0;
  ErrorInfoScope outer;
  {
    ErrorInfoScope inner(false);
    FailToEvaluate("dropped", destroyed);
    FailToEvaluate("dropped too", destroyed);
  }
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(outer.Empty());
}

TEST(ErrorInfoScope, PropagationWithoutEnclosingScopeDiscards) {
  int destroyed = 0;
  {
    ErrorInfoScope lonely(true);
    // Propagation was asked for, but with no enclosing scope there is nowhere to move notes, so
    // the answer is false.
    EXPECT_FALSE(lonely.Propagates());
    FailToEvaluate("gone", destroyed);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ErrorInfoScope::Current(), nullptr);
}

TEST(ErrorInfoScope, TakenNotesBelongToTheCallerAndDeletingUnlinks) {
  int destroyed = 0;
  ErrorInfoScope scope;
  EXPECT_EQ(scope.TakeFirst(), nullptr);
  auto* a = new CountedNote("a", destroyed);
  auto* b = new CountedNote("b", destroyed);
  scope.Add(a);
  scope.Add(b);
  scope.Add(nullptr);
  delete a;  // a note destroyed while listed leaves the list intact
  ErrorInfo* first = scope.TakeFirst();
  EXPECT_EQ(first, b);
  EXPECT_TRUE(scope.Empty());
  delete first;
  EXPECT_EQ(destroyed, 2);

  ErrorInfoText text("Cannot evaluate value");
  EXPECT_STREQ(text.Text(), "Cannot evaluate value");
}

}  // namespace
