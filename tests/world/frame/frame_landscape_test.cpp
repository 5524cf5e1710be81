// The default frame landscape over a real landscape: its object grid, and a cell's static
// objects followed by the entities filed in it.

#include <gtest/gtest.h>

#include "entity/entity.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "terrain/landscape.hpp"
#include "world/frame/frame_landscape.hpp"

namespace {

// A 2 x 3 x 2 m box of one level.
Ref<LODShape> CrateModel() {
  Ref<LODShape> model = new LODShape("crate", 1000.0f);
  Ref<Shape> level = new Shape;
  level->AddVertex(Vector3(-1, 0, -1), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(1, 3, 1), Vector3(0, 1, 0), 0, 0, 0);
  level->AddVertex(Vector3(1, 0, 1), Vector3(0, 1, 0), 0, 0, 0);
  level->Faces().Add({0, 1, 2});
  level->RecalculateBounds();
  model->AddShape(level.GetRef(), 1.0f);
  model->SetBox(Vector3(-1, 0, -1), Vector3(1, 3, 1));
  model->CalculateBoundingSphere(true);
  return model;
}

Matrix4P At(const Vector3& position) {
  Matrix4P t = M4Identity;
  t.SetPosition(position);
  return t;
}

TEST(LandscapeFrameAdaptor, CellsHandOverTheStaticObjectsThenTheEntitiesFiledThere) {
  // Without a landscape: the flat default grid.
  LandscapeFrameAdaptor none(nullptr);
  EXPECT_EQ(none.GridSize(), LandscapeFrameAdaptor::kGridSize);
  EXPECT_EQ(none.CellSize(), LandscapeFrameAdaptor::kCellSize);
  EXPECT_EQ(none.CellObjects(1, 1, false)->count, 0);
  // A new landscape has its own grid: 32 x 32 land cells of 50 m.
  Landscape bare(nullptr, nullptr);
  LandscapeFrameAdaptor overBare(&bare);
  EXPECT_EQ(overBare.GridSize(), 32);
  EXPECT_EQ(overBare.CellSize(), 50.0f);

  Landscape land(nullptr, nullptr);
  ASSERT_TRUE(land.Init(8, 8, 16, 16, 50.0f));
  land.ResetAfterInit();
  LandscapeFrameAdaptor adaptor(&land);
  EXPECT_EQ(adaptor.GridSize(), land.GetObjectGridSize());
  EXPECT_EQ(adaptor.CellSize(), land.GetObjectGrid());
  EXPECT_EQ(adaptor.GridMask(), 7);

  Ref<LODShape> model = CrateModel();
  Ref<Object> crate = new Object(model, 1, ObjectId(-2), true);
  crate->SetTransform(At(Vector3(120, 0, 160)));
  land.AddObject(crate);
  Ref<EntityType> type = new EntityPlainType("thing");
  Ref<Entity> truck = new Entity(type, model);
  truck->SetTransform(At(Vector3(140, 0, 190)));
  land.RegisterEntity(truck);
  int x = -1, z = -1;
  land.ObjectCellOf(Vector3(120, 0, 160), x, z);
  ASSERT_EQ(land.GetObjectCell(x, z)->Moving().Size(), 1);

  const FrameCellObjects* cell = adaptor.CellObjects(x, z, false);
  ASSERT_EQ(cell->count, 2);
  EXPECT_EQ(cell->objects[0].object, crate.GetRef());
  EXPECT_EQ(cell->objects[1].object, truck.GetRef());
  EXPECT_EQ(cell->objects[1].transform.Position().z, 190.0f);
  EXPECT_EQ(cell->objects[1].boxMax.y - cell->objects[1].boxMin.y, 3.0f);
  EXPECT_EQ(cell->neverDrawn, 0);
  EXPECT_TRUE(cell->HasDrawable());
  // The static crate is the one level group; the entity comes after it.
  ASSERT_EQ(cell->groupCount, 1);
  EXPECT_EQ(cell->groups[0].end, 1);
  EXPECT_GT(cell->groups[0].limit2, 0.0f);
  // The static objects keep their places in the cell's own list, which the cell hands over for
  // group drawing; the entity is in no list.
  ASSERT_NE(cell->listObjects, nullptr);
  EXPECT_EQ(cell->list, land.GetObjectCell(x, z));
  EXPECT_EQ(cell->listObjects[cell->objects[0].listIndex].GetRef(), crate.GetRef());
  EXPECT_EQ(cell->objects[1].listIndex, -1);
  // The cell's sphere holds the entity.
  EXPECT_GE(cell->sphereRadius, (Vector3(140, 0, 190) - cell->sphereCentre).Size());
  // Another cell is empty.
  EXPECT_EQ(adaptor.CellObjects(x + 2, z, false)->count, 0);

  // A run of queries files the entities once, at its start: moved two cells on before it, the
  // truck is in its new cell; moved back during it, it stays there until the run ends.
  truck->SetTransform(At(Vector3(240, 0, 190)));
  adaptor.BeginCellQueries();
  EXPECT_EQ(adaptor.CellObjects(x, z, false)->count, 1);
  truck->SetTransform(At(Vector3(140, 0, 190)));
  EXPECT_EQ(adaptor.CellObjects(x, z, false)->count, 1);
  ASSERT_EQ(adaptor.CellObjects(x + 2, z, false)->count, 1);
  EXPECT_EQ(adaptor.CellObjects(x + 2, z, false)->objects[0].object, truck.GetRef());
  EXPECT_EQ(adaptor.CellObjects(-1, z, false)->count, 0);  // off the grid
  adaptor.EndCellQueries();
  EXPECT_EQ(adaptor.CellObjects(x, z, false)->count, 2);
  EXPECT_EQ(adaptor.CellObjects(x + 2, z, false)->count, 0);
  land.UnregisterEntity(truck);
}

}  // namespace
