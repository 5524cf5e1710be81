/*
 * Exercises links that turn null when their object dies, and intrusive lists whose nodes carry
 * their own link fields. An LLink reaches its object through a counted tracker that the object
 * shares with its links, so the tracker can outlive the object and then read null. A BaseLink is
 * instead listed by address with its target, which nulls the listed links when it is destroyed.
 * Many tests therefore depend on scope and declaration order: the target has to die while the
 * links are still there to be read.
 */
#include "core/containers/llink.hpp"

#include <gtest/gtest.h>

#include "core/containers/list_links.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

class Bank : public RemoveLLinks {
public:
  int value = 7;
};

TEST(LLink, ReadsNullAfterTheObjectDiedAndKeepsOnlyTheTracker) {
  Bank* bank = new Bank;
  Ref<Bank> owner = bank;
  LLink<Bank> link = bank;
  LLink<Bank> copy = link;
  EXPECT_EQ(link.GetLink(), bank);
  EXPECT_EQ(copy->value, 7);
  const TrackLLinks* tracker = link.GetTracker();
  EXPECT_EQ(tracker, bank->GetTracker());
  EXPECT_EQ(tracker->RefCounter(), 3);  // the object and two links

  // Links do not count as holders, so this drops the last reference and deletes the object. From
  // here bank dangles and must not be dereferenced, while tracker stays readable because link and
  // copy still hold it.
  owner.Free();
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_TRUE(copy.IsNull());
  // Only the links hold the tracker now; it goes with the last of them (LeakSanitizer and
  // AddressSanitizer watch the rest).
  EXPECT_EQ(tracker->RefCounter(), 2);
  // Leaves link as the one holder, so tracker may be read until link goes out of scope.
  copy.Free();
  EXPECT_EQ(tracker->RefCounter(), 1);
}

TEST(LLink, LinksToNothingShareTheNullTracker) {
  LLink<Bank> a;
  LLink<Bank> b = static_cast<Bank*>(nullptr);
  EXPECT_EQ(a.GetTracker(), NullLLinkTracker());
  EXPECT_EQ(b.GetTracker(), NullLLinkTracker());
  EXPECT_TRUE(a.IsNull());

  // Can live on the stack because a link never deletes its object.
  Bank bank;
  a = &bank;
  EXPECT_EQ(a.GetLink(), &bank);
  a.Free();
  EXPECT_EQ(a.GetTracker(), NullLLinkTracker());
  // A moved-from link still holds a tracker (moving is copying).
  LLink<Bank> c = &bank;
  LLink<Bank> d(std::move(c));
  EXPECT_EQ(c.GetLink(), &bank);
  EXPECT_EQ(d.GetLink(), &bank);
}

TEST(LLink, CopiedObjectGetsATrackerOfItsOwn) {
  Bank original;
  // If the copy shared the original's tracker, a link made from the copy would resolve to the
  // original.
  Bank copy(original);
  EXPECT_NE(copy.GetTracker(), original.GetTracker());
  LLink<Bank> link = &copy;
  EXPECT_EQ(link.GetLink(), &copy);
}

TEST(LLinkArray, FindsByObjectAndDropsDeadLinks) {
  Ref<Bank> a = new Bank;
  Ref<Bank> b = new Bank;
  LLinkArray<Bank> links;
  links.Add(a.GetRef());
  links.Add(b.GetRef());
  links.Add(a.GetRef());
  EXPECT_EQ(links.Find(b.GetRef()), 1);
  a.Free();
  // Slots 0 and 2 now read null and slot 1 still holds b, so the first match for null is 0.
  // RemoveNulls then takes out both dead slots and b moves from index 1 to 0.
  EXPECT_EQ(links.Find(static_cast<const Bank*>(nullptr)), 0);
  links.RemoveNulls();
  ASSERT_EQ(links.Size(), 1);
  EXPECT_EQ(links[0].GetLink(), b.GetRef());
}

class Target : public RemoveLinks {};

TEST(ListLinks, DestroyingTheTargetNullsEveryLink) {
  BaseLink first, second, third;
  {
    Target target;
    first = &target;
    second = &target;
    // Declared after target, so it is destroyed first and has to leave the list before the target
    // nulls the three links that remain.
    BaseLink copied(first);
    third = copied;
    EXPECT_EQ(third.GetTarget(), &target);
    EXPECT_TRUE(target.HasLinks());
  }
  EXPECT_TRUE(first.IsNull());
  EXPECT_TRUE(second.IsNull());
  EXPECT_TRUE(third.IsNull());
}

TEST(ListLinks, ReassignedLinkMovesToTheNewTargetsList) {
  Target a, b;
  BaseLink link(&a);
  link = &b;
  EXPECT_FALSE(a.HasLinks());
  EXPECT_TRUE(b.HasLinks());
  link.Free();
  EXPECT_FALSE(b.HasLinks());
  EXPECT_TRUE(link.IsNull());
}

TEST(ListLinks, LinksInAGrowingArrayStayListed) {
  AutoArray<BaseLink> links;
  {
    Target target;
    // Past the first capacity of 32, so the array moves its elements (by copy, as they are
    // registered by address).
    for (int i = 0; i < 100; i++) links.Add(BaseLink(&target));
    // Leaves 95 links. Those behind the gap change address, so they have to be listed under the
    // new one or the target would later null the wrong memory.
    links.Delete(10, 5);
    for (const BaseLink& l : links) EXPECT_EQ(l.GetTarget(), &target);
  }
  for (const BaseLink& l : links) EXPECT_TRUE(l.IsNull());
}

struct Node : TLink<0> {};

TEST(SList, RemovingAnItemThatIsNotListedLogsAndLeavesTheList) {
  test_support::RecordingFrameFunctions log;
  SList<Node> list;
  Node a, b, stranger;
  list.Insert(&a);
  list.Insert(&b);
  // Insert puts the new item in front, so the order is b, a.
  EXPECT_EQ(list.First(), &b);
  EXPECT_EQ(SList<Node>::Next(&b), &a);
  list.Delete(&stranger);
  EXPECT_TRUE(log.AnyContains("Item not in list"));
  EXPECT_EQ(list.First(), &b);
  list.Delete(&b);
  list.Delete(&a);
  EXPECT_TRUE(list.Empty());
}

// Each base holds the link fields for one list, told apart by its number, so one item can sit in
// both lists at once.
struct Item : TLinkBidir<0>, TLinkBidir<1> {
  explicit Item(int v) : value(v) {}
  int value;
};

TEST(TLinkBidir, ListsKeepOrderAndNodesUnlinkThemselves) {
  // The lists come before the items, so the items die first and unlink from lists that still
  // exist.
  TListBidir<Item, 0> list0;
  TListBidir<Item, 1> list1;
  Item a(1), b(2);
  {
    Item c(3);
    list0.Insert(&a);
    list0.Insert(&b);
    // Insert appends and InsertFirst prepends: list0 reads 3, 1, 2 and list1 reads 2, 1.
    list0.InsertFirst(&c);
    list1.Insert(&b);
    list1.Insert(&a);
    EXPECT_EQ(list0.Size(), 3);
    EXPECT_EQ(list0.First()->value, 3);
    EXPECT_EQ(list0.Next(list0.First())->value, 1);
    EXPECT_EQ(list0.Last()->value, 2);
    EXPECT_EQ(list1.First()->value, 2);
  }
  // c unlinked itself when it died.
  EXPECT_EQ(list0.Size(), 2);
  EXPECT_EQ(list0.First()->value, 1);
  EXPECT_EQ(list0.Prev(list0.First()), nullptr);

  // The cast chooses the base, since both have an Unlink and a plain call would be ambiguous.
  static_cast<TLinkBidir<0>&>(a).Unlink();
  static_cast<TLinkBidir<0>&>(a).Unlink();  // unlinked: nothing happens
  EXPECT_FALSE(static_cast<TLinkBidir<0>&>(a).IsLinked());
  EXPECT_EQ(list0.First()->value, 2);
  EXPECT_EQ(list1.Size(), 2);  // the other list is untouched
  list1.Clear();
  EXPECT_TRUE(list1.Empty());
  EXPECT_FALSE(static_cast<TLinkBidir<1>&>(b).IsLinked());
}

}  // namespace
