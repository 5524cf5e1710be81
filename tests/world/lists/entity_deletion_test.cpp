// The deletion protocol: an entity is deleted once, whatever its hooks do, and leaves its list
// at the list's next removal pass; the list and the entity agree afterwards.

#include <gtest/gtest.h>

#include "world/lists/entity_list.hpp"
#include "tests/world/world_fixture.hpp"

namespace {

// Deletes itself again from its pre-delete hook and counts the hook.
class SelfDeleting : public Entity {
public:
  explicit SelfDeleting(EntityType* type) : Entity(type) {}
  void OnBeforeDelete() override {
    beforeDelete++;
    SetDelete();
  }
  int beforeDelete = 0;
};

class EntityDeletion : public world_test::WorldTest {
protected:
  Ref<EntityType> type_{new EntityType("Crate")};
};

TEST_F(EntityDeletion, AnEntityIsDeletedOnceAndLeavesItsListAtTheNextPass) {
  EntityList list;
  Ref<SelfDeleting> a(new SelfDeleting(type_));
  Ref<SelfDeleting> b(new SelfDeleting(type_));
  Ref<SelfDeleting> c(new SelfDeleting(type_));
  for (Entity* e : {static_cast<Entity*>(a.GetRef()), static_cast<Entity*>(b.GetRef()), static_cast<Entity*>(c.GetRef())}) {
    list.Add(e);
  }
  b->SetDelete();
  b->SetDelete();
  b->DestroyObject();
  EXPECT_EQ(b->beforeDelete, 1);
  EXPECT_TRUE(b->IsDeleted());
  EXPECT_EQ(list.MarkedCount(), 1);
  // Until the pass the list still holds it, so iteration by index stays valid.
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(b->GetList(), &list);

  list.RemoveMarked(*world_);
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list.Find(b.GetRef()), -1);
  EXPECT_EQ(b->GetList(), nullptr);
  EXPECT_EQ(list[0], a.GetRef());
  EXPECT_EQ(list[1], c.GetRef());
  EXPECT_EQ(list.MarkedCount(), 0);

  // Deleted again after it left: nothing more happens.
  b->SetDelete();
  EXPECT_EQ(b->beforeDelete, 1);
}

TEST_F(EntityDeletion, AnEntityWithoutAListIsOnlyFlagged) {
  Ref<SelfDeleting> loose(new SelfDeleting(type_));
  loose->SetDelete();
  EXPECT_TRUE(loose->IsDeleted());
  EXPECT_EQ(loose->beforeDelete, 1);
  EXPECT_EQ(loose->GetList(), nullptr);
}

}  // namespace
