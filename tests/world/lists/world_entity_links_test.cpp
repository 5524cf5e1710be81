// A link kept by its object's id alone ("oid"), through the world's own lookup: an armed entity
// of the world's lists and a static object of the landscape (a negative id) come back; an
// object that is no armed entity and an id nobody has load as none, and no object writes nothing.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "config/files/param_file.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/archive/object_link.hpp"
#include "model/lod_shape.hpp"
#include "sim/armed/entity_ai.hpp"
#include "sim/armed/entity_links.hpp"
#include "terrain/landscape.hpp"
#include "tests/config/config_test_support.hpp"
#include "tests/world/world_fixture.hpp"

namespace world_test {
namespace {

struct OidLink : SerializeClass {
  const Object* saved = nullptr;
  SoftLink<EntityAI> loaded;
  LSError Serialize(ParamArchive& ar) override {
    return ar.IsSaving() ? SaveLinkOid(ar, saved) : LoadEntityLinkByOid(ar, loaded);
  }
};

// The text an object's link saves as.
std::string Saved(const Object* object) {
  OidLink link;
  link.saved = object;
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Link", link, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// What a saved text loads as.
EntityAI* Loaded(const std::string& text) {
  ParamFile file;
  EXPECT_EQ(config_test::ParseText(file, text), 0) << text;
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Link"));
  ar.SetArVersion(1);
  OidLink link;
  EXPECT_EQ(link.Serialize(ar), LSOK);
  return link.loaded.GetLink();
}

class WorldEntityLinks : public WorldTest {};

TEST_F(WorldEntityLinks, AnOidBringsBackTheWorldsArmedEntityOrTheLandscapesStaticObject) {
  Ref<EntityType> type(new EntityType("LinkedTruck"));
  Ref<EntityAI> truck(new EntityAI(type.GetRef()));
  truck->SetEntityIds(41);
  world_->AddVehicle(truck.GetRef());
  ASSERT_GT(truck->GetObjectId().Value(), 0);

  // A static armed object of the landscape, in its cell (3, 4), with a negative id.
  Ref<LODShape> shape(new LODShape("data\\bunker.p3d", 500.0f, "building", 4.0f));
  Ref<EntityAI> bunker(new EntityAI(type.GetRef()));
  bunker->SetObjectId(ObjectId::Static(3, 4, 5));
  bunker->SetPosition(Vector3(3 * 50.0f + 25.0f, 0.0f, 4 * 50.0f + 25.0f));
  landscape_->AddObject(bunker.GetRef());
  ASSERT_LT(bunker->GetObjectId().Value(), 0);

  // A plain landscape object is no armed entity: its link loads as none.
  Ref<Object> rock(new Object(shape.GetRef(), 0, ObjectId::Static(3, 4, 6), true));
  rock->SetPosition(Vector3(3 * 50.0f + 20.0f, 0.0f, 4 * 50.0f + 20.0f));
  landscape_->AddObject(rock.GetRef());

  EXPECT_EQ(Loaded(Saved(truck.GetRef())), truck.GetRef());
  EXPECT_EQ(Loaded(Saved(bunker.GetRef())), bunker.GetRef());
  EXPECT_EQ(Loaded(Saved(rock.GetRef())), nullptr);
  EXPECT_EQ(Loaded("class Link { oid=987654; };\n"), nullptr);
  EXPECT_EQ(Saved(nullptr).find("oid"), std::string::npos);
  landscape_->RemoveObject(rock.GetRef());
  landscape_->RemoveObject(bunker.GetRef());
}

}  // namespace
}  // namespace world_test
