// Binary model files written by our own writer (write_models.py, from the file layout) load
// with exactly the geometry the writer describes in its .expect files; streamed levels are read
// only once their bytes are held, unload through the bank's level cache telling the load
// handlers, and arrive mirrored in a mirrored model; bad files are reported and leave one empty
// level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qi_stream_buffer.hpp"
#include "core/math/matrix4p.hpp"
#include "model/animation/animation_holder.hpp"
#include "model/binary/shape_ref_loadable.hpp"
#include "model/geometry/tl_vertex_table.hpp"
#include "model/lod_shape.hpp"
#include "model/shape_bank.hpp"
#include "model/skeleton_source.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(MODEL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the writer says a level holds.
struct ExpectedLevel {
  float resolution = 0;
  bool loaded = false;
  int vertices = 0;
  int faces = 0;
  std::vector<Vector3> pos;
  std::vector<uint32_t> normals;
  std::vector<uint32_t> clip;
  std::vector<std::pair<float, float>> uv;
  std::vector<std::pair<float, float>> uv1;
  std::vector<std::pair<uint32_t, uint32_t>> tangents;
  std::vector<std::vector<int>> weights;  // count, then bone and weight byte x4
  std::vector<std::vector<int>> faceList;
  struct Section {
    int beg, end, texture;
    std::string material;
    uint32_t special;
  };
  std::vector<Section> sections;
  struct Proxy {
    std::string name;
    int id, selection, bone, section;
    Vector3 position;
  };
  std::vector<Proxy> proxies;
  struct Keyframe {
    float time;
    std::vector<Vector3> points;
  };
  std::vector<Keyframe> keyframes;
};

std::vector<ExpectedLevel> ReadExpect(const std::string& name) {
  std::vector<ExpectedLevel> levels;
  std::istringstream in(ReadFixture(name));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    char tag = 0;
    l >> tag;
    if (tag == 'L') {
      ExpectedLevel e;
      int index = 0, loaded = 0;
      l >> index >> e.resolution >> loaded >> e.vertices >> e.faces;
      e.loaded = loaded != 0;
      levels.push_back(e);
    } else if (tag == 'P') {
      float x, y, z;
      l >> x >> y >> z;
      levels.back().pos.emplace_back(x, y, z);
    } else if (tag == 'N' || tag == 'C') {
      uint32_t v;
      l >> std::hex >> v;
      (tag == 'N' ? levels.back().normals : levels.back().clip).push_back(v);
    } else if (tag == 'T' || tag == 'U') {
      float u, v;
      l >> u >> v;
      (tag == 'T' ? levels.back().uv : levels.back().uv1).emplace_back(u, v);
    } else if (tag == 'G') {
      uint32_t a, b;
      l >> std::hex >> a >> b;
      levels.back().tangents.emplace_back(a, b);
    } else if (tag == 'W') {
      std::vector<int> w(9);
      for (int& x : w) l >> x;
      levels.back().weights.push_back(w);
    } else if (tag == 'S') {
      ExpectedLevel::Section sec;
      l >> sec.beg >> sec.end >> sec.texture >> sec.material >> std::hex >> sec.special;
      levels.back().sections.push_back(sec);
    } else if (tag == 'X') {
      ExpectedLevel::Proxy p;
      l >> p.name >> p.id >> p.selection >> p.bone >> p.section >> p.position.x >> p.position.y >> p.position.z;
      levels.back().proxies.push_back(p);
    } else if (tag == 'K') {
      ExpectedLevel::Keyframe k;
      int n = 0;
      l >> k.time >> n;
      levels.back().keyframes.push_back(k);
    } else if (tag == 'Q') {
      float x, y, z;
      l >> x >> y >> z;
      levels.back().keyframes.back().points.emplace_back(x, y, z);
    } else if (tag == 'F') {
      int n;
      l >> n;
      std::vector<int> f(n);
      for (int& i : f) l >> i;
      levels.back().faceList.push_back(f);
    }
  }
  return levels;
}

// A model file in memory whose bytes count as held by the file server only while `cached` is
// set; its clones (the streamed levels' own streams) share the switch.
class GatedStream : public QIStream {
public:
  struct State {
    std::string data;
    bool cached = true;
    int preloadAsks = 0;
  };
  explicit GatedStream(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void ReadBuffer(BufferWindow& result, const BufferWindow&, int64_t pos) override {
    result.Clear();
    result.start = pos;
    if (pos < 0 || pos >= GetDataSize()) return;
    const uint32_t n = static_cast<uint32_t>(GetDataSize() - pos);
    result.buffer = new QIStreamBufferTemp(state_->data.data() + pos, n);
    result.size = n;
  }
  bool PreloadBuffer(const FileRequestArgs&, int64_t, uint32_t) override {
    state_->preloadAsks++;
    return state_->cached;
  }
  int64_t GetDataSize() const override { return static_cast<int64_t>(state_->data.size()); }
  QIStream* Clone() const override { return new GatedStream(state_); }

private:
  std::shared_ptr<State> state_;
};

class RecordingHandler : public LODShapeLoadHandler {
public:
  void LevelLoaded(LODShape*, int level) override { events.push_back("loaded " + std::to_string(level)); }
  void LevelUnloaded(LODShape* model, int level) override {
    // The level is still there while the handlers are told.
    events.push_back(std::string("unloaded ") + std::to_string(level) + (model->GetLevelLocked(level) ? " present" : ""));
  }
  std::vector<std::string> events;
};

struct Loaded {
  std::shared_ptr<GatedStream::State> state = std::make_shared<GatedStream::State>();
  Ref<LODShape> model = new LODShape;
  bool ok = false;
};

std::unique_ptr<Loaded> LoadBytes(const std::string& bytes, bool mirror = false, const char* name = "test.t3d") {
  auto l = std::make_unique<Loaded>();
  l->state->data = bytes;
  GatedStream in(l->state);
  l->ok = l->model->Load(in, name, mirror);
  return l;
}

// A mirrored model's normal or tangent is the written one with x and z negated (within the
// packing's step of 1/511).
void ExpectMirroredNormal(const PackedNormal& got, uint32_t written) {
  const Vector3 w = PackedNormal::FromRaw(written).Get();
  const Vector3 g = got.Get();
  EXPECT_NEAR(g.x, -w.x, 0.002f) << std::hex << written;
  EXPECT_NEAR(g.y, w.y, 0.002f) << std::hex << written;
  EXPECT_NEAR(g.z, -w.z, 0.002f) << std::hex << written;
}

void ExpectGeometry(const Shape& level, const ExpectedLevel& e, bool mirrored) {
  ASSERT_EQ(level.NVertices(), e.vertices);
  ASSERT_NE(level.GetData(), nullptr);
  ASSERT_NE(level.GetFaces(), nullptr);
  ASSERT_EQ(level.NFaces(), e.faces);
  const float m = mirrored ? -1.0f : 1.0f;
  const float du = level.GetData()->uv[0].MaxU() - level.GetData()->uv[0].MinU();
  const float dv = level.GetData()->uv[0].MaxV() - level.GetData()->uv[0].MinV();
  for (int i = 0; i < e.vertices; i++) {
    EXPECT_EQ(level.Pos(i).x, m * e.pos[i].x) << i;
    EXPECT_EQ(level.Pos(i).y, e.pos[i].y) << i;
    EXPECT_EQ(level.Pos(i).z, m * e.pos[i].z) << i;
    if (mirrored) {
      ExpectMirroredNormal(level.PackedNorm(i), e.normals[i]);
    } else {
      EXPECT_EQ(level.PackedNorm(i).Raw(), e.normals[i]) << i;
    }
    EXPECT_EQ(level.Clip(i), e.clip[i]) << i;
    EXPECT_NEAR(level.U(i), e.uv[i].first, du / 60000.0f) << i;
    EXPECT_NEAR(level.V(i), e.uv[i].second, dv / 60000.0f) << i;
  }
  const VertexTableData& d = *level.GetData();
  if (!e.uv1.empty()) {
    ASSERT_EQ(level.NUVSets(), 2);
    const float du1 = d.uv[1].MaxU() - d.uv[1].MinU();
    const float dv1 = d.uv[1].MaxV() - d.uv[1].MinV();
    for (int i = 0; i < e.vertices; i++) {
      EXPECT_NEAR(level.U(i, 1), e.uv1[i].first, du1 / 60000.0f) << i;
      EXPECT_NEAR(level.V(i, 1), e.uv1[i].second, dv1 / 60000.0f) << i;
    }
  } else {
    EXPECT_EQ(level.NUVSets(), 1);
  }
  ASSERT_EQ(d.tangents.Size(), 2 * static_cast<int>(e.tangents.size()));
  for (size_t i = 0; i < e.tangents.size(); i++) {
    SCOPED_TRACE(i);
    if (mirrored) {
      ExpectMirroredNormal(d.tangents[int(2 * i)], e.tangents[i].first);
      ExpectMirroredNormal(d.tangents[int(2 * i + 1)], e.tangents[i].second);
    } else {
      EXPECT_EQ(d.tangents[int(2 * i)].Raw(), e.tangents[i].first);
      EXPECT_EQ(d.tangents[int(2 * i + 1)].Raw(), e.tangents[i].second);
    }
  }
  ASSERT_EQ(d.boneWeights.Size(), static_cast<int>(e.weights.size()));
  for (size_t i = 0; i < e.weights.size(); i++) {
    const VertexBoneWeights& w = d.boneWeights[int(i)];
    EXPECT_EQ(w.count, e.weights[i][0]) << i;
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(w.entries[k].bone, e.weights[i][1 + 2 * k]) << i;
      EXPECT_EQ(w.entries[k].weight, e.weights[i][2 + 2 * k]) << i;
    }
  }
  int offset = 0;
  for (int f = 0; f < e.faces; f++) {
    const FaceData& faces = *level.GetFaces();
    ASSERT_EQ(faces.VertexCount(offset), static_cast<int>(e.faceList[f].size())) << f;
    for (size_t k = 0; k < e.faceList[f].size(); k++) EXPECT_EQ(faces.Vertex(offset, int(k)), e.faceList[f][k]);
    offset = faces.Next(offset);
  }
}

// What a level holds without its geometry: sections, proxies and keyframes.
void ExpectLightPart(const Shape& level, const ExpectedLevel& e, bool mirrored) {
  ASSERT_EQ(level.Sections().Size(), static_cast<int>(e.sections.size()));
  for (size_t i = 0; i < e.sections.size(); i++) {
    const ShapeSection& s = level.Sections()[int(i)];
    EXPECT_EQ(s.beg, e.sections[i].beg) << i;
    EXPECT_EQ(s.end, e.sections[i].end) << i;
    EXPECT_EQ(s.texture.NotNull(), e.sections[i].texture >= 0) << i;
    EXPECT_EQ(s.material ? std::string(s.material->GetName().CStr()) : std::string("-"), e.sections[i].material);
    EXPECT_EQ(s.special, e.sections[i].special) << i;
  }
  ASSERT_EQ(level.Proxies().Size(), static_cast<int>(e.proxies.size()));
  const float m = mirrored ? -1.0f : 1.0f;
  for (size_t i = 0; i < e.proxies.size(); i++) {
    const ProxyObject& p = *level.Proxies()[int(i)];
    EXPECT_EQ(std::string(p.name.CStr()), e.proxies[i].name);
    EXPECT_EQ(p.id, e.proxies[i].id);
    EXPECT_EQ(p.selection, e.proxies[i].selection);
    EXPECT_EQ(p.bone, e.proxies[i].bone);
    EXPECT_EQ(p.section, e.proxies[i].section);
    EXPECT_FLOAT_EQ(p.transform.Position().x, m * e.proxies[i].position.x);
    EXPECT_FLOAT_EQ(p.transform.Position().y, e.proxies[i].position.y);
    EXPECT_FLOAT_EQ(p.transform.Position().z, m * e.proxies[i].position.z);
  }
  ASSERT_EQ(level.Keyframes().Size(), static_cast<int>(e.keyframes.size()));
  for (size_t i = 0; i < e.keyframes.size(); i++) {
    const ShapeKeyframe& k = level.Keyframes()[int(i)];
    EXPECT_EQ(k.time, e.keyframes[i].time);
    ASSERT_EQ(k.points.Size(), static_cast<int>(e.keyframes[i].points.size()));
    for (size_t j = 0; j < e.keyframes[i].points.size(); j++) {
      const Vector3& q = e.keyframes[i].points[j];
      EXPECT_EQ(k.points[int(j)], Vector3(m * q.x, q.y, m * q.z)) << i << " " << j;
    }
  }
}

class BinaryModelVersions : public ::testing::TestWithParam<int> {
protected:
  std::string Name(const char* ext) const { return "v" + std::to_string(GetParam()) + ext; }
};

TEST_P(BinaryModelVersions, LoadedLevelsHoldTheWrittenGeometry) {
  test_support::RecordingFrameFunctions record;
  const std::vector<ExpectedLevel> expect = ReadExpect(Name(".expect"));
  auto l = LoadBytes(ReadFixture(Name(".t3d")));
  std::string logs;
  for (const std::string& line : record.Logs()) logs += line + "\n";
  ASSERT_TRUE(l->ok) << logs;
  LODShape& model = *l->model;
  ASSERT_EQ(model.NLevels(), 3);
  EXPECT_TRUE(model.IsStreaming());
  EXPECT_EQ(model.FindGeometryLevel(), 2);
  EXPECT_EQ(model.GetClassName(), "house");
  EXPECT_FLOAT_EQ(model.Mass(), 1000.0f);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(model.Resolution(i), expect[i].resolution);
    if (!expect[i].loaded) continue;
    SCOPED_TRACE(i);
    ExpectGeometry(*model.GetLevelLocked(i), expect[i], false);
    ExpectLightPart(*model.GetLevelLocked(i), expect[i], false);
  }
  // The geometry level's selection builds a convex component.
  ASSERT_NE(model.GetConvexComponents(2), nullptr);
  EXPECT_EQ(model.GetConvexComponents(2)->Size(), 1);
  // The streamed level answers from its summary.
  ShapeRef* ref = model.LevelRef(1);
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_EQ(ref->GetFaceCount(), expect[1].faces);
  EXPECT_EQ(ref->GetSecondColour(), 0xFF909090u);
  EXPECT_EQ(ref->IsAreaKnown(), GetParam() >= 51);
  EXPECT_TRUE(record.Reports().empty());
  EXPECT_EQ(model.LevelRef(0)->GetSecondColour(), 0xFF909090u);

  // The model header as written (the aiming centre and the occluder flags are derived again
  // from the convex components), the fields newer files add taken only from them.
  const int v = GetParam();
  struct Field {
    const char* what;
    double got, want;
  };
  const LODShape::ConfigValues& c = model.GetConfigValues();
  const Field fields[] = {
      {"special", double(model.Special()), 0},
      {"or hints", double(model.OrHints()), double(0x100)},
      {"colour", double(model.Color()), double(0xFF808080u)},
      {"top colour", double(model.ColorTop()), double(0xFF909090u)},
      {"inverse mass", model.InvMass(), double(0.001f)},
      {"armour", model.Armor(), 200.0},
      {"inverse armour", model.InvArmor(), double(0.005f)},
      {"log armour", model.LogArmor(), double(std::log(200.0f))},
      {"map type", double(model.MapType()), 4},
      {"auto-centre", double(model.AutoCenter()), 0},
      {"htMin", c.htMin, v >= 42 ? -40.0 : 0.0},
      {"htMax", c.htMax, v >= 42 ? 60.0 : 0.0},
      // Recomputed from the colour's alpha (255: the floor).
      {"view density", model.ViewDensity(), -100.0},
  };
  for (const Field& f : fields) EXPECT_EQ(f.got, f.want) << f.what;
  EXPECT_EQ(model.GetDestructionType(), "building");
}

TEST_P(BinaryModelVersions, StreamedLevelIsReadOnlyOnceItsBytesAreHeld) {
  const std::vector<ExpectedLevel> expect = ReadExpect(Name(".expect"));
  auto l = LoadBytes(ReadFixture(Name(".t3d")));
  ASSERT_TRUE(l->ok);
  LODShape& model = *l->model;
  RecordingHandler handler;
  model.AddLoadHandler(&handler);
  handler.events.clear();
  auto* ref = static_cast<ShapeRefLoadable*>(model.LevelRef(1));

  l->state->cached = false;
  EXPECT_FALSE(ref->Request(true));
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_TRUE(handler.events.empty());

  l->state->cached = true;
  // A load handler may refuse the level's proxies: the level stays out.
  struct Refusing : RecordingHandler {
    bool AcceptsProxies(LODShape*, int, const Ref<ProxyObject>*, int, bool) override { return false; }
  } refusing;
  model.AddLoadHandler(&refusing);
  EXPECT_FALSE(ref->Request(true));
  EXPECT_FALSE(ref->IsLoaded());
  model.RemoveLoadHandler(&refusing);

  EXPECT_TRUE(ref->Request(true));
  ASSERT_TRUE(ref->IsLoaded());
  EXPECT_TRUE(ref->IsInFrameStore());  // in the bank's level cache
  EXPECT_EQ(handler.events, std::vector<std::string>{"loaded 1"});
  Shape* level = ref->GetShape();
  EXPECT_FALSE(level->IsGeometryLoaded());
  EXPECT_EQ(level->NVertices(), expect[1].vertices);

  // The geometry waits for its bytes as well.
  l->state->cached = false;
  EXPECT_FALSE(level->RequestGeometry());
  l->state->cached = true;
  EXPECT_TRUE(level->RequestGeometry());
  level->LoadGeometry(ref);
  ExpectGeometry(*level, expect[1], false);
  EXPECT_TRUE(ref->IsAreaKnown());
  {
    test_support::RecordingFrameFunctions record;
    EXPECT_TRUE(level->RequestGeometry());
    EXPECT_EQ(record.Logs(), std::vector<std::string>{"Geometry already loaded"});
  }

  // Freed by the bank's level cache: the handlers hear of it while the level is still there.
  ShapeBank& bank = ShapeBank::Global();
  while (ref->IsInFrameStore() && bank.ShapeLevelsOwner()->Free(1) > 0) {
  }
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_EQ(handler.events, (std::vector<std::string>{"loaded 1", "unloaded 1 present"}));
  EXPECT_EQ(ref->GetFaceCount(), expect[1].faces);
  // Read again, it is told again and its geometry comes back the same.
  EXPECT_TRUE(ref->Request(true));
  ASSERT_TRUE(ref->IsLoaded());
  EXPECT_EQ(handler.events.back(), "loaded 1");
  ref->GetShape()->LoadGeometry(ref);
  ExpectGeometry(*ref->GetShape(), expect[1], false);
  while (ref->IsInFrameStore() && bank.ShapeLevelsOwner()->Free(1) > 0) {
  }
  model.RemoveLoadHandler(&handler);
}

TEST_P(BinaryModelVersions, LevelsOfAMirroredModelArriveMirrored) {
  const std::vector<ExpectedLevel> expect = ReadExpect(Name(".expect"));
  auto l = LoadBytes(ReadFixture(Name(".t3d")), true);
  ASSERT_TRUE(l->ok);
  LODShape& model = *l->model;
  EXPECT_EQ(model.Remarks() & 0x1, 0x1);
  ExpectGeometry(*model.GetLevelLocked(0), expect[0], true);
  auto* ref = static_cast<ShapeRefLoadable*>(model.LevelRef(1));
  ASSERT_TRUE(ref->Request(true));
  Shape* level = ref->GetShape();
  ASSERT_NE(level, nullptr);
  // The light part is mirrored as it arrives, the geometry when it is read.
  EXPECT_FLOAT_EQ(level->Max().x, -expect[1].pos[0].x);
  level->LoadGeometry(ref);
  ExpectGeometry(*level, expect[1], true);
  // Unloaded and read again, it is mirrored once more.
  ShapeBank& bank = ShapeBank::Global();
  while (ref->IsInFrameStore() && bank.ShapeLevelsOwner()->Free(1) > 0) {
  }
  ASSERT_FALSE(ref->IsLoaded());
  ASSERT_TRUE(ref->Request(true));
  ref->GetShape()->LoadGeometry(ref);
  ExpectGeometry(*ref->GetShape(), expect[1], true);
}

// Making the levels permanent reads a streamed level that is not in memory (and one the
// bank's cache holds) with its geometry, and keeps both for good.
TEST_P(BinaryModelVersions, StreamedLevelsBecomePermanentWithTheirGeometry) {
  const std::vector<ExpectedLevel> expect = ReadExpect(Name(".expect"));
  for (bool cachedFirst : {false, true}) {
    SCOPED_TRACE(cachedFirst);
    auto l = LoadBytes(ReadFixture(Name(".t3d")));
    ASSERT_TRUE(l->ok);
    LODShape& model = *l->model;
    auto* ref = static_cast<ShapeRefLoadable*>(model.LevelRef(1));
    if (cachedFirst) {
      ASSERT_TRUE(ref->Request(true));
      ASSERT_TRUE(ref->IsInFrameStore());
    }
    model.MakeLevelsPermanent(false);
    EXPECT_FALSE(model.IsStreaming());
    ShapeRef* permanent = model.LevelRef(1);
    ASSERT_NE(permanent, nullptr);
    EXPECT_EQ(permanent->AsManaged(), nullptr);
    Shape* level = permanent->GetShape();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLoadSource(), nullptr);
    ExpectGeometry(*level, expect[1], false);
    // Freeing the bank's caches leaves it as it is.
    ShapeBank& bank = ShapeBank::Global();
    while (bank.ShapeLevelsOwner()->Free(1) > 0 || bank.GeometriesOwner()->Free(1) > 0) {
    }
    ASSERT_EQ(model.LevelRef(1)->GetShape(), level);
    EXPECT_TRUE(level->IsGeometryLoaded());
  }
}

// Every optional part of a level (proxies, a material from its binary record, keyframes, bone
// weights, a second UV set, tangents, section offsets, clip flags with a user value) comes out
// as written, in a loaded level and in a streamed one.
class RichBinaryModels : public ::testing::TestWithParam<int> {};

TEST_P(RichBinaryModels, EveryPartOfALevelIsRead) {
  test_support::RecordingFrameFunctions record;
  const std::string name = "v" + std::to_string(GetParam()) + "_rich";
  const std::vector<ExpectedLevel> expect = ReadExpect(name + ".expect");
  auto l = LoadBytes(ReadFixture(name + ".t3d"));
  ASSERT_TRUE(l->ok) << (record.Logs().empty() ? "" : record.Logs().back());
  LODShape& model = *l->model;
  const Shape& loaded = *model.GetLevelLocked(0);
  {
    SCOPED_TRACE("loaded");
    ExpectGeometry(loaded, expect[0], false);
    ExpectLightPart(loaded, expect[0], false);
    // The user value of the clip flags is cleared from the hints as from the flags.
    EXPECT_EQ(loaded.OrHint() & 0x0FF00000u, 0u);
  }
  const TexMaterial* material = loaded.Sections()[1].material;
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(const_cast<TexMaterial*>(material)->GetSpecularPower(), 12.0f);
  auto* ref = static_cast<ShapeRefLoadable*>(model.LevelRef(1));
  ASSERT_TRUE(ref->Request(true));
  Shape* streamed = ref->GetShape();
  ASSERT_NE(streamed, nullptr);
  streamed->LoadGeometry(ref);
  SCOPED_TRACE("streamed");
  ExpectGeometry(*streamed, expect[1], false);
  ExpectLightPart(*streamed, expect[1], false);
  EXPECT_EQ(streamed->OrHint() & 0x0FF00000u, 0x00300000u);
  EXPECT_TRUE(record.Reports().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, RichBinaryModels, ::testing::Values(43, 52));

INSTANTIATE_TEST_SUITE_P(Versions, BinaryModelVersions, ::testing::Values(28, 43, 44, 45, 52));

// A loaded level transformed, clipped and projected on the processor.
TEST(BinaryModel, LoadedLevelTransformsInSoftware) {
  test_support::RecordingFrameFunctions record;
  const std::vector<ExpectedLevel> expect = ReadExpect("v52.expect");
  auto l = LoadBytes(ReadFixture("v52.t3d"));
  ASSERT_TRUE(l->ok);
  const Shape& level = *l->model->GetLevelLocked(0);
  // Camera 5 m behind the model's origin, looking along +z; x moved by -4 so the grid straddles
  // the view axis.
  Matrix4P toCamera;
  toCamera.SetTranslation(Vector3(-4.0f, 0.0f, 5.0f));
  TLVertexTable table;
  table.Init(nullptr, level, toCamera);
  ASSERT_EQ(table.NVertices(), expect[0].vertices);
  EXPECT_EQ(table.OrHint(), level.OrHint());
  for (int i = 0; i < table.NVertices(); i++) {
    const Vector3& p = expect[0].pos[i];
    EXPECT_EQ(table.Pos(i), Vector3(p.x - 4.0f, p.y, p.z + 5.0f)) << i;
    EXPECT_EQ(table.Clip(i) & kClipUserAndHints, expect[0].clip[i]) << i;
  }
  // A vertex's own low bits say which planes apply to it: all of them but for vertex 1.
  for (int i = 0; i < table.NVertices(); i++) table.SetClip(i, table.Clip(i) | (i == 1 ? 0u : 0x3Fu));
  uint32_t andCodes = 0;
  const uint32_t orCodes = table.ClipAll(5.001f, 100.0f, 0x3F, andCodes);
  EXPECT_EQ(table.Clip(1) & 0x3F, 0u);
  // Vertices at z = 5 lie just before the near distance; none lies beyond the far one.
  EXPECT_EQ(table.Clip(0) & 0x3F, 0x1u);
  EXPECT_TRUE(orCodes & 0x1);
  EXPECT_FALSE(orCodes & 0x2);
  EXPECT_EQ(andCodes, 0u);
  for (int i = 2; i < table.NVertices(); i++) {
    const Vector3& c = table.Pos(i);
    EXPECT_EQ((table.Clip(i) & 0x4) != 0, c.z < -c.x) << i;
    EXPECT_EQ((table.Clip(i) & 0x8) != 0, c.z < c.x) << i;
  }
  TLVertexTable::Projection projection;
  projection.scaleX = 400.0f;
  projection.offsetX = 400.0f;
  projection.scaleY = -300.0f;
  projection.offsetY = 300.0f;
  table.Project(projection, 0x3F);
  EXPECT_EQ(table.ScreenAt(0).x, 0.5f);  // clipped
  const int inside = expect[0].vertices - 1;
  ASSERT_EQ(table.Clip(inside) & 0x3F, 0u);
  const Vector3& c = table.Pos(inside);
  EXPECT_FLOAT_EQ(table.ScreenAt(inside).x, c.x / c.z * 400.0f + 400.0f);
  EXPECT_FLOAT_EQ(table.ScreenAt(inside).rhw, 1.0f / c.z);
  // A mask of 0 clears every plane bit.
  EXPECT_EQ(table.ClipAll(5.001f, 100.0f, 0, andCodes), 0u);
  EXPECT_EQ(table.Clip(0) & 0x3F, 0u);
  EXPECT_FALSE(record.AnyContains("Obsolete"));
}

TEST(BinaryModel, SkeletonAndBoneMapsAreRead) {
  SkeletonSourceBank::Clear();
  auto l = LoadBytes(ReadFixture("v52_skeleton.t3d"));
  ASSERT_TRUE(l->ok);
  LODShape& model = *l->model;
  ASSERT_NE(model.GetSkeleton(), nullptr);
  EXPECT_EQ(model.GetSkeleton()->NBones(), 2);
  EXPECT_EQ(model.ModelKind(), 2);
  ASSERT_NE(model.GetAnimationHolder(), nullptr);
  // The file's holder keeps the bound data it brought: it does not follow the levels.
  EXPECT_FALSE(model.HasLoadHandler(model.GetAnimationHolder()));
  const Shape* level = model.GetLevelLocked(0);
  EXPECT_EQ(level->SubSkeletonToSkeleton().Size(), 2);
  EXPECT_GT(level->BoneWalk().Size(), 0);
  SkeletonSourceBank::Clear();
}

TEST(BinaryModel, ShadowVolumeLevelIsChosenByFaceCount) {
  {
    auto l = LoadBytes(ReadFixture("v52_shadow_next.t3d"));
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->model->ShadowLevel(), 1);
  }
  test_support::RecordingFrameFunctions record;
  auto l = LoadBytes(ReadFixture("v52_shadow_off.t3d"), false, "dense.t3d");
  ASSERT_TRUE(l->ok);
  EXPECT_EQ(l->model->ShadowLevel(), 3);
  EXPECT_TRUE(record.AnyContains("Too detailed shadow lod in dense.t3d (1:2.000000 : 2500) - shadows disabled"));
}

std::string WithInt(std::string bytes, size_t offset, int32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
  return bytes;
}

// The special flags are the first header field after the resolutions: at 12 + 4 x levels.
TEST(BinaryModel, SpecialFlagTwoKeepsAModelFromCastingShadows) {
  const std::string bytes = ReadFixture("v52_shadow_next.t3d");
  int32_t levels = 0;
  std::memcpy(&levels, &bytes[8], 4);
  ASSERT_EQ(levels, 3);
  {
    auto l = LoadBytes(bytes);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->model->ShadowLevel(), 1);
    EXPECT_TRUE(l->model->CanCastShadow());
  }
  auto l = LoadBytes(WithInt(bytes, 12 + 4 * levels, 0x2));
  ASSERT_TRUE(l->ok);
  EXPECT_EQ(l->model->Special() & 0x2, 0x2);
  EXPECT_FALSE(l->model->CanCastShadow());
}

TEST(BinaryModel, BadFilesAreReportedAndLeaveOneEmptyLevel) {
  const std::string good = ReadFixture("v52.t3d");
  struct Case {
    const char* what;
    std::string bytes;
    const char* report;
    const char* log;
  };
  const Case cases[] = {
      {"version 27", WithInt(good, 4, 27), "Bad version 27 in t3d file 'bad.t3d'", nullptr},
      {"version 53", WithInt(good, 4, 53), "Bad version 53 in t3d file 'bad.t3d'", nullptr},
      {"33 levels", WithInt(good, 8, 33), "Bad file format in t3d file 'bad.t3d'.", "33 levels"},
      {"no levels", WithInt(good, 8, 0), "Bad file format in t3d file 'bad.t3d'.", "0 levels"},
      {"wrong LZSS checksum", ReadFixture("v28_bad_checksum.t3d"), "Bad file format in t3d file 'bad.t3d'.",
       "Checksum"},
      {"face vertex out of range", ReadFixture("v52_bad_face.t3d"), "Bad file format in t3d file 'bad.t3d'.",
       "Face vertex"},
      {"section texture out of range", ReadFixture("v44_bad_texture.t3d"), "Bad file format in t3d file 'bad.t3d'.",
       "Section"},
      {"section face offset out of range", ReadFixture("v43_bad_section.t3d"),
       "Bad file format in t3d file 'bad.t3d'.", "Section"},
      {"section face offset inside a face", ReadFixture("v52_section_inside_face.t3d"),
       "Bad file format in t3d file 'bad.t3d'.", "Section [0, "},
      {"section face offset past the face list", ReadFixture("v44_section_past_faces.t3d"),
       "Bad file format in t3d file 'bad.t3d'.", "Section ["},
      {"vertex-to-point map of another size", ReadFixture("v52_bad_point_map.t3d"),
       "Bad file format in t3d file 'bad.t3d'.", "Vertex-to-point map of 7 entries for 8 vertices"},
      // Refused on the count, before the indices are sized.
      {"selection of 2^30 faces", ReadFixture("v52_selection_2p30_faces.t3d"), "Bad file format in t3d file 'bad.t3d'.",
       "Selection faces: count 1073741824 for at most 12"},
      {"selection of more points than vertices", ReadFixture("v52_selection_past_vertices.t3d"),
       "Bad file format in t3d file 'bad.t3d'.", "Selection points: count 40000 for at most 8"},
      {"cut inside the class name", good.substr(0, good.find(std::string("house\0building", 14)) + 3),
       "Bad file format in t3d file 'bad.t3d'.", "EOF in string"},
      {"truncated", good.substr(0, good.size() / 2), "Bad file format in t3d file 'bad.t3d'.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::RecordingFrameFunctions record;
    auto l = LoadBytes(c.bytes, false, "bad.t3d");
    EXPECT_FALSE(l->ok);
    ASSERT_EQ(l->model->NLevels(), 1);
    EXPECT_EQ(l->model->Resolution(0), 0.0f);
    EXPECT_EQ(l->model->GetLevelLocked(0)->NVertices(), 0);
    ASSERT_FALSE(record.Reports().empty());
    EXPECT_EQ(record.Reports()[0], c.report);
    if (c.log) { EXPECT_TRUE(record.AnyContains(c.log)) << c.log; }
    EXPECT_TRUE(record.Errors().empty());
  }
}

// A model holds up to 32 levels: a file of 32 loads them all.
TEST(BinaryModel, AFileOfThirtyTwoLevelsLoadsThemAll) {
  test_support::RecordingFrameFunctions record;
  auto l = LoadBytes(ReadFixture("v52_32_levels.t3d"));
  ASSERT_TRUE(l->ok);
  const LODShape& model = *l->model;
  ASSERT_EQ(model.NLevels(), 32);
  EXPECT_EQ(model.Resolution(30), 31.0f);
  EXPECT_EQ(model.Resolution(31), 1e13f);
  EXPECT_EQ(model.FindGeometryLevel(), 31);
  // Level 30's box is 2 + 30 / 8 = 5.75 m wide.
  ASSERT_NE(model.GetLevelLocked(30), nullptr);
  EXPECT_FLOAT_EQ(model.GetLevelLocked(30)->Max().x - model.GetLevelLocked(30)->Min().x, 5.75f);
  EXPECT_TRUE(record.Reports().empty());
}

// A face's vertex index is checked against the level's vertex count: the last vertex (255 of
// level 0's 256) is a vertex, the count itself is not. Face 3 of level 0 is (3, 4, 19), stored
// as its vertex count byte and three 16-bit indices; level 0 is written last.
TEST(BinaryModel, AFaceVertexAtTheVertexCountIsRefused) {
  const std::string good = ReadFixture("v52.t3d");
  const std::string face("\x03\x03\x00\x04\x00\x13\x00", 7);
  const size_t at = good.rfind(face);
  ASSERT_NE(at, std::string::npos);
  struct Case {
    uint16_t index;
    bool loads;
  };
  for (const Case& c : {Case{255, true}, Case{256, false}}) {
    SCOPED_TRACE(c.index);
    std::string bytes = good;
    bytes[at + 5] = static_cast<char>(c.index & 0xFF);
    bytes[at + 6] = static_cast<char>(c.index >> 8);
    test_support::RecordingFrameFunctions record;
    auto l = LoadBytes(bytes, false, "edge.t3d");
    ASSERT_EQ(l->ok, c.loads);
    if (c.loads) {
      const Shape& level = *l->model->GetLevelLocked(0);
      ASSERT_EQ(level.NVertices(), 256);
      int offset = 0;
      for (int f = 0; f < 3; f++) offset = level.GetFaces()->Next(offset);
      EXPECT_EQ(level.GetFaces()->Vertex(offset, 0), 3);
      EXPECT_EQ(level.GetFaces()->Vertex(offset, 2), 255);
      EXPECT_TRUE(record.Reports().empty());
    } else {
      EXPECT_EQ(record.Reports(), std::vector<std::string>{"Bad file format in t3d file 'edge.t3d'."});
      EXPECT_TRUE(record.AnyContains("Face vertex 256 out of the level's 256 vertices"));
    }
  }
}

std::string WithFloats(std::string bytes, size_t offset, std::initializer_list<float> values) {
  for (float v : values) {
    std::memcpy(&bytes[offset], &v, 4);
    offset += 4;
  }
  return bytes;
}

// The header's flags, centres and inverse inertia, each written with values of its own, land in
// their own fields (physics reads the centre of mass), mirrored with the model. The geometry centre and
// radius are derived again once the levels are read: the centre of the geometry level's box
// (2 x 3 x 4 m about (0, 1.5, 0)) and half its diagonal. In a version 52 header they follow the resolutions (at h = 12 + 4 x levels): the
// special flags, two radii, remarks, two hints, the aiming centre, two colours, the view density
// and four box corners come first, so the bounding centre stands at h + 96, the geometry centre
// at h + 108, the centre of mass at h + 120 and the inverse inertia (nine floats, aside column
// first) at h + 132.
TEST(BinaryModel, HeaderFlagsCentresAndInertiaAreReadIntoTheirOwnFields) {
  std::string bytes = ReadFixture("v52.t3d");
  const size_t h = 12 + 4 * 3;
  // The three ints the writer leaves at 0 (special flags, remarks, AND of the hints), each
  // given a value of its own; the OR of the hints is 0x100.
  bytes = WithInt(bytes, h, 0x10000);
  bytes = WithInt(bytes, h + 12, 0x10);
  bytes = WithInt(bytes, h + 16, 0x40);
  bytes = WithFloats(bytes, h + 96, {0.25f, -0.5f, 0.75f});
  bytes = WithFloats(bytes, h + 108, {1.5f, -2.25f, 3.125f});
  bytes = WithFloats(bytes, h + 120, {-0.5f, 0.625f, 2.5f});
  bytes = WithFloats(bytes, h + 132, {2.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 1.0f, 0.0f, 8.0f});
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored);
    test_support::RecordingFrameFunctions record;
    auto l = LoadBytes(bytes, mirrored);
    ASSERT_TRUE(l->ok);
    const LODShape& model = *l->model;
    const float m = mirrored ? -1.0f : 1.0f;
    EXPECT_EQ(model.Special(), 0x10000);
    EXPECT_EQ(model.Remarks(), mirrored ? 0x11 : 0x10);
    EXPECT_EQ(model.AndHints(), 0x40u);
    EXPECT_EQ(model.OrHints(), 0x100u);
    EXPECT_EQ(model.BoundingSphere(), 10.0f);
    EXPECT_FLOAT_EQ(model.GeometrySphere(), 2.6925824f);
    EXPECT_EQ(model.BoundingCenter(), Vector3(m * 0.25f, -0.5f, m * 0.75f));
    EXPECT_EQ(model.GeometryCenter(), Vector3(0.0f, 1.5f, 0.0f));
    EXPECT_EQ(model.CenterOfMass(), Vector3(m * -0.5f, 0.625f, m * 2.5f));
    if (!mirrored) {
      EXPECT_EQ(model.InvInertia().Aside(), Vector3(2.0f, 0.0f, 0.0f));
      EXPECT_EQ(model.InvInertia().Up(), Vector3(0.0f, 4.0f, 0.0f));
      EXPECT_EQ(model.InvInertia().Direction(), Vector3(1.0f, 0.0f, 8.0f));
    }
  }
}

// A streamed level is checked when it is read: a section starting inside a face refuses the
// level (reported once) and it stays out.
TEST(BinaryModel, StreamedLevelWithABadSectionOffsetStaysOut) {
  test_support::RecordingFrameFunctions record;
  auto l = LoadBytes(ReadFixture("v52_streamed_section_inside_face.t3d"), false, "bad.t3d");
  ASSERT_TRUE(l->ok);
  auto* ref = static_cast<ShapeRefLoadable*>(l->model->LevelRef(1));
  ref->Request(true);
  EXPECT_FALSE(ref->IsLoaded());
  EXPECT_EQ(record.Reports(), std::vector<std::string>{"Bad file format in t3d file 'bad.t3d'."});
  EXPECT_TRUE(record.AnyContains("Section ["));
  ref->Request(true);
  EXPECT_EQ(record.Reports().size(), 1u);
}

// Only texture and material names end at a 0xFF byte: in other strings it is text.
TEST(BinaryModel, ByteFFEndsOnlyTextureAndMaterialNames) {
  std::string bytes = ReadFixture("v52.t3d");
  const std::string property("lodnoshadow\0" "1\0", 14);
  const size_t at = bytes.rfind(property);  // level 0 is written last
  ASSERT_NE(at, std::string::npos);
  bytes[at + 12] = '\xFF';
  auto l = LoadBytes(bytes);
  ASSERT_TRUE(l->ok);
  EXPECT_EQ(std::string(l->model->GetLevelLocked(0)->GetProperty("lodnoshadow").CStr()), "\xFF");
}

TEST(BinaryModel, EveryCutOfAFileFailsCleanly) {
  for (const char* name : {"v28.t3d", "v52.t3d"}) {
    const std::string good = ReadFixture(name);
    for (size_t cut = 0; cut < good.size(); cut += 97) {
      test_support::RecordingFrameFunctions record;
      auto l = LoadBytes(good.substr(0, cut));
      EXPECT_FALSE(l->ok) << name << " cut at " << cut;
    }
  }
}

TEST(BinaryModel, OtherFilesAreDeclinedWithTheStreamAtItsStart) {
  test_support::RecordingFrameFunctions record;
  auto state = std::make_shared<GatedStream::State>();
  state->data = std::string("MLOD\x01\x01\0\0", 8) + std::string(64, '\0');
  GatedStream in(state);
  in.Seek(0);
  LODShape model;
  EXPECT_EQ(model.LoadOptimized(in), LODShape::kNotOptimized);
  EXPECT_EQ(in.Tell(), 0);
  EXPECT_TRUE(record.Reports().empty());
}

}  // namespace
