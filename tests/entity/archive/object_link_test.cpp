// Saved links to objects: the sub-class with "oid", nothing for an empty link, and the link
// restored in the second loading pass only (landscape objects by negative id, the world's
// objects by their own), pinned to what it found.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../config/config_test_support.hpp"
#include "config/archive/param_archive.hpp"
#include "config/archive/param_class_db.hpp"
#include "core/io/qo_stream.hpp"
#include "entity/archive/object_link.hpp"
#include "entity/damage/damage_services.hpp"
#include "entity/entity.hpp"

namespace {

// The world's objects by id, and one landscape object.
class WorldLinks : public DamageServices {
public:
  // Object links are written as configuration text, read back pass by pass, and compared with the
  // objects they should find. WorldLinks stands in for the global damage services while it lives,
  // so each test creates it before loading and fills its two maps by object id. Save and LoadPass
  // carry a Holder with a plain link and an attachment; OidHolder covers an id stored without a
  // sub-class of its own. The ids recorded in askedLandscape show which of the two lookups a link
  // went through.
  WorldLinks() : previous_(SetDamageServices(this)) {}
  ~WorldLinks() override { SetDamageServices(previous_); }
  // An unknown id gives an empty link and no error. The maps hold raw pointers, so the tests' Refs
  // must keep the objects alive.
  SoftLink<Object> ObjectLink(ObjectId id) const override {
    auto it = objects.find(id.Value());
    return it == objects.end() ? SoftLink<Object>() : SoftLink<Object>(it->second);
  }
  SoftLink<Object> StaticObjectLink(ObjectId id) const override {
    // Recorded before the search, so an id that is not in the map is seen as well. The list is
    // mutable because the lookup is const.
    askedLandscape.push_back(id.Value());
    auto it = statics.find(id.Value());
    return it == statics.end() ? SoftLink<Object>() : SoftLink<Object>(it->second);
  }
  std::map<int, Object*> objects, statics;
  mutable std::vector<int> askedLandscape;

private:
  DamageServices* previous_;
};

struct Holder : SerializeClass {
  PinnedSoftLink<Object> link;
  AttachmentRecord attachment;
  LSError Serialize(ParamArchive& ar) override {
    // Relies on LSOK being zero: any other code is returned at once and the attachment is then not
    // processed.
    if (LSError e = SerializeObjectLink(ar, "target", link)) return e;
    return ar.Serialize("Attached", attachment, 1);
  }
};

std::string Save(Holder& holder) {
  ParamArchiveSave save(1);
  EXPECT_EQ(save.Serialize("Holder", holder, 1), LSOK);
  QOStrStream out;
  EXPECT_TRUE(save.SaveToStream(out));
  return std::string(out.str(), out.pcount());
}

// Parses the text anew for each pass, so just the Holder carries state between them. The archive
// is opened inside the "Holder" class, which is why Serialize is called directly and not by name
// as in Save.
void LoadPass(const std::string& text, Holder& holder, int pass) {
  ParamFile file;
  ASSERT_EQ(config_test::ParseText(file, text), 0) << text;
  ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Holder"));
  ar.SetArVersion(1);
  ar.SetPass(pass);
  ASSERT_EQ(holder.Serialize(ar), LSOK);
}

TEST(ObjectLink, LinksAreResolvedInTheSecondPassAndPinned) {
  WorldLinks world;
  Ref<Entity> truck(new Entity(new EntityType("Truck")));
  truck->SetEntityIds(4);  // object id 5
  world.objects[5] = truck.GetRef();
  Ref<Entity> trailer(new Entity(new EntityType("Trailer")));
  // Object id 9, unlike the truck's 5, so a mix-up between the link and the attachment would show.
  trailer->SetEntityIds(8);
  world.objects[9] = trailer.GetRef();

  Holder saved;
  saved.link = PinnedSoftLink<Object>(truck.GetRef());
  saved.attachment.entity = PinnedSoftLink<Object>(trailer.GetRef());
  saved.attachment.pos = Vector3(1, 2, 3);
  saved.attachment.dir = Vector3(0, 0, 1);
  const std::string text = Save(saved);
  EXPECT_NE(text.find("class target"), std::string::npos) << text;
  // The semicolon keeps a longer id such as 50 from matching.
  EXPECT_NE(text.find("oid=5;"), std::string::npos) << text;

  Holder loaded;
  LoadPass(text, loaded, ParamArchive::PassFirst);
  EXPECT_EQ(loaded.link.GetLink(), nullptr);  // objects may not exist yet in pass 1
  EXPECT_TRUE(loaded.attachment.pos == Vector3(1, 2, 3));
  LoadPass(text, loaded, ParamArchive::PassSecond);
  EXPECT_EQ(loaded.link.GetLink(), truck.GetRef());
  // One pin after two passes: pass 1 left the link empty, and pass 2 pinned its target once.
  EXPECT_EQ(loaded.link.PinCount(), 1);
  EXPECT_EQ(loaded.attachment.entity.GetLink(), trailer.GetRef());
  // Ids 5 and 9 are positive, so neither may be looked up among the landscape objects.
  EXPECT_TRUE(world.askedLandscape.empty());
  EXPECT_TRUE(loaded.attachment.dir == Vector3(0, 0, 1));
}

TEST(ObjectLink, AnEmptyLinkWritesNothingAndAMissingClassEmptiesTheLink) {
  WorldLinks world;
  Holder saved;
  const std::string text = Save(saved);
  EXPECT_EQ(text.find("target"), std::string::npos) << text;

  Ref<Entity> stale(new Entity(new EntityType("Stale")));
  Holder loaded;
  // The link starts out pointing at something, which tells "left alone" in pass 1 from "emptied"
  // in pass 2. The Ref keeps the object alive, so the link cannot become null through its target's
  // end.
  loaded.link = PinnedSoftLink<Object>(stale.GetRef());
  LoadPass(text, loaded, ParamArchive::PassFirst);
  EXPECT_EQ(loaded.link.GetLink(), stale.GetRef());
  LoadPass(text, loaded, ParamArchive::PassSecond);
  EXPECT_EQ(loaded.link.GetLink(), nullptr);
}

TEST(ObjectLink, NegativeIdsNameLandscapeObjectsAndUnknownIdsLoadAsNone) {
  WorldLinks world;
  Holder loaded;
  // Written by hand to get ids that stand for no object: 77 is not in the world's map and -12 not
  // in the landscape's. Loading must still return LSOK.
  LoadPass("class Holder { class target { oid=77; }; class Attached { class Entity { oid=-12; };"
           " pos[]={0,0,0}; dir[]={0,0,1}; }; };\n",
           loaded, ParamArchive::PassSecond);
  EXPECT_EQ(loaded.link.GetLink(), nullptr);
  // One entry means that 77 did not fall through to the landscape lookup after the world had no
  // such object.
  ASSERT_EQ(world.askedLandscape.size(), 1u);
  EXPECT_EQ(world.askedLandscape[0], -12);
}

// The id alone as the archive's own "oid": an entity and a landscape object come back, no
// object and an id of 0 write nothing, and a filter keeps only what it accepts.
struct OidHolder : SerializeClass {
  // A raw pointer that owns nothing and is not pinned; the caller keeps the object alive.
  Object* object = nullptr;
  bool entitiesOnly = false;
  LSError Serialize(ParamArchive& ar) override {
    if (ar.IsSaving()) return SaveLinkOid(ar, object);
    if (!entitiesOnly) return LoadLinkByOid(ar, object);
    // An object the filter rejects loads as null, and the load still succeeds.
    return LoadLinkByOid(ar, object, [](const Object& o) { return DynCast<const Entity>(&o) != nullptr; });
  }
};

TEST(ObjectLink, AnOidAloneRoundTripsEntitiesAndLandscapeObjects) {
  WorldLinks world;
  Ref<Entity> truck(new Entity(new EntityType("Truck")));
  truck->SetEntityIds(4);  // object id 5
  world.objects[5] = truck.GetRef();
  Ref<Object> rock(new Object(nullptr, 0, ObjectId(-40), false));
  world.statics[-40] = rock.GetRef();

  // The cast gives both list elements the type Object*; with Entity* and Object* mixed, the loop's
  // list type could not be deduced.
  for (Object* object : {static_cast<Object*>(truck.GetRef()), rock.GetRef()}) {
    OidHolder saved;
    saved.object = object;
    ParamArchiveSave save(1);
    ASSERT_EQ(save.Serialize("Holder", saved, 1), LSOK);
    QOStrStream out;
    ASSERT_TRUE(save.SaveToStream(out));
    const std::string text(out.str(), out.pcount());
    ParamFile file;
    ASSERT_EQ(config_test::ParseText(file, text), 0) << text;
    // No pass is set: a single read finds the object, unlike the links in Holder. The same archive
    // then serves the filtered read, as reading a key does not use it up.
    ParamArchiveLoadEntry ar(std::make_unique<ParamClassEntry>(file >> "Holder"));
    ar.SetArVersion(1);
    OidHolder loaded;
    ASSERT_EQ(loaded.Serialize(ar), LSOK);
    EXPECT_EQ(loaded.object, object) << text;
    // Only entities pass the filter.
    OidHolder filtered;
    filtered.entitiesOnly = true;
    ASSERT_EQ(filtered.Serialize(ar), LSOK);
    // The truck comes back as itself and the rock as null, since the rock is a plain Object.
    EXPECT_EQ(filtered.object, object == rock.GetRef() ? nullptr : object);
  }

  // With no object there must be no "oid" key at all, not one with a value of 0.
  OidHolder none;
  ParamArchiveSave save(1);
  ASSERT_EQ(save.Serialize("Holder", none, 1), LSOK);
  QOStrStream out;
  ASSERT_TRUE(save.SaveToStream(out));
  EXPECT_EQ(std::string(out.str(), out.pcount()).find("oid"), std::string::npos);
}

}  // namespace
