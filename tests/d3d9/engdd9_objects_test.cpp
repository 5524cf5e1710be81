// Object drawing on the recording device: the draws of section runs, instanced batches and
// their constants, impact points and the fan queue with its ring of index buffers.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "d3d9/object_instances.hpp"
#include "d3d9/vertex_shaders.hpp"
#include "engdd9_fixture.hpp"
#include "model/animation_context.hpp"
#include "model/lod_shape.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "register_near.hpp"
#include "render/scene.hpp"
#include "render_base/camera.hpp"

namespace engdd9_testing {
namespace {

// The vertex input a draw needs on the device (the section state binds it in the engine).
void BindVertexInput(EngineDD9& engine, ComRef<VertexDeclaration>& declaration) {
  Device* device = engine.GetDevice();
  const VertexElement elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                    D3DDECL_END};
  ASSERT_EQ(device->CreateVertexDeclaration(elements, declaration.Out()), D3D_OK);
  device->SetVertexDeclaration(declaration.Get());
  device->SetStreamSource(0, engine.SharedVertexBuffer(0)->Get(), 0, 12);
  device->SetIndices(engine.SharedIndexBuffer(0)->Get());
}

class EngineDD9Objects : public EngineDD9Test {
protected:
  void TearDown() override {
    declaration_.Reset();
    EngineDD9Test::TearDown();
  }
  ComRef<VertexDeclaration> declaration_;
};

std::vector<std::string> OnlyCalls(const std::vector<std::string>& calls, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c);
  return out;
}

TEST_F(EngineDD9Objects, SectionRunsMergeWhereTheyTouchAndSplitAtThePrimitiveLimit) {
  ASSERT_TRUE(Start());
  BindVertexInput(*engine_, declaration_);
  struct Case {
    std::vector<SectionRange> ranges;
    int instances, perInstance;
    std::vector<std::string> draws;
  } cases[] = {
      {{{0, 300000, 0, 5000}}, 1, 0,
       {"DrawIndexedPrimitive(4, 7, 0, 5000, 0, 65535)", "DrawIndexedPrimitive(4, 7, 0, 5000, 196605, 34465)"}},
      {{{0, 300, 10, 200}, {300, 600, 150, 400}}, 1, 0, {"DrawIndexedPrimitive(4, 7, 10, 390, 0, 200)"}},
      {{{0, 300, 0, 200}, {600, 900, 200, 400}}, 1, 0,
       {"DrawIndexedPrimitive(4, 7, 0, 200, 0, 100)", "DrawIndexedPrimitive(4, 7, 200, 200, 600, 100)"}},
      // Three copies: the span grows by two instances' vertices, the triangles three times.
      {{{30, 90, 0, 50}}, 3, 50, {"DrawIndexedPrimitive(4, 7, 0, 150, 30, 60)"}},
  };
  for (const Case& c : cases) {
    const int before = engine_->DrawCallCount();
    const size_t from = CallCount();
    engine_->DrawSectionRanges(c.ranges.data(), 0, int(c.ranges.size()), c.instances, c.perInstance, 7);
    EXPECT_EQ(OnlyCalls(Trace(from), "Draw"), c.draws);
    EXPECT_EQ(engine_->DrawCallCount() - before, int(c.draws.size()));
  }
}

TEST_F(EngineDD9Objects, ARunIsDrawnOnlyInThePassesTheObjectTakesPartIn) {
  ASSERT_TRUE(Start());
  BindVertexInput(*engine_, declaration_);
  const SectionRange range{0, 30, 0, 12};
  DrawContext& c = engine_->Context(-1);
  c.baseVertexIndex = 5;
  struct Case {
    bool pre, colour, single;
    int renderMode;
    bool drawn;
  } cases[] = {{true, true, true, 2, true},   {false, true, false, 2, false}, {false, true, false, 3, true},
               {true, false, false, 2, true}, {true, false, false, 3, false}, {false, false, true, 0, true},
               {false, false, true, 3, false}};
  for (const Case& k : cases) {
    c.passParticipation[0] = k.pre;
    c.passParticipation[1] = k.colour;
    c.passParticipation[2] = k.single;
    engine_->SetRenderMode(k.renderMode);
    const size_t from = CallCount();
    engine_->DrawSectionRun(-1, &range, 0, 1, 1, 0);
    EXPECT_EQ(OnlyCalls(Trace(from), "Draw"),
              k.drawn ? std::vector<std::string>{"DrawIndexedPrimitive(4, 5, 0, 12, 0, 10)"} : std::vector<std::string>{})
        << k.pre << k.colour << k.single << " mode " << k.renderMode;
    EXPECT_EQ(c.variantMask, -1);
  }
  engine_->SetRenderMode(0);
}

TEST_F(EngineDD9Objects, InstanceBatchesAreCappedWithLocalLightsAndWaitForTheirData) {
  struct Case {
    int instances, kind;
    bool lights;
    int batch;
  } cases[] = {{100, 0, false, 100}, {100, 0, true, 56}, {100, 3, true, 33}, {20, 5, true, 20}, {100, 1, true, 100}};
  for (const Case& c : cases) EXPECT_EQ(EngineDD9::InstanceBatchSize(c.instances, c.kind, c.lights), c.batch);

  ASSERT_TRUE(Start());
  Ref<VertexBufferD3D9> buffer(new VertexBufferD3D9(*engine_));
  Ref<VertexStaticData9> vertices(new VertexStaticData9(*engine_, 4, 20, true));
  Ref<IndexStaticData9> indices(new IndexStaticData9(*engine_, 6));
  buffer->SetVertices(vertices.GetRef());
  EXPECT_FALSE(EngineDD9::InstanceDataReady(*buffer));
  buffer->SetIndices(indices.GetRef());
  EXPECT_FALSE(EngineDD9::InstanceDataReady(*buffer));
  vertices->Complete(nullptr);
  EXPECT_FALSE(EngineDD9::InstanceDataReady(*buffer));  // the indices are still being filled
  indices->Complete(nullptr);
  EXPECT_TRUE(EngineDD9::InstanceDataReady(*buffer));
}

TEST(ObjectInstanceConstants, TransformsAreCameraRelativeRowsWithColourAndLight) {
  InstanceRecord r[2];
  Matrix3 o;
  o.SetIdentity();
  o.Set(0, 1, 2.0f);  // row 0, column 1
  r[1].transform.SetOrientation(o);
  r[1].transform.SetPosition(Vector3(10.0f, 20.0f, 30.0f));
  r[1].color = Color(0.1f, 0.2f, 0.3f, 0.4f);
  r[1].lightFactor = 0.75f;
  float t[2 * 20];
  FillInstanceTransforms(r, 2, Vector3(1.0f, 2.0f, 3.0f), t);
  const float* s = t + 20;
  EXPECT_EQ(std::vector<float>(s, s + 20),
            (std::vector<float>{1, 2, 0, 9, 0, 1, 0, 18, 0, 0, 1, 27, 0.1f, 0.2f, 0.3f, 0.4f, 0.75f, 0.75f, 0.75f, 0.75f}));
  float m[2 * 12];
  FillInstanceMatrices(r, 2, Vector3(1.0f, 2.0f, 3.0f), m);
  EXPECT_EQ(std::vector<float>(m + 12, m + 24), std::vector<float>(s, s + 12));
}

TEST(ObjectInstanceConstants, SpriteFramesComeFromTheAnimationGrid) {
  struct Case {
    int columns, row, frames;
    float phase;
    bool oriented;
    float size, u, v, step;
  } cases[] = {
      {4, 1, 8, 0.5f, true, 2.0f, 0.0f, 0.5f, 0.25f},     // frame round(3.5) = 4
      {4, 1, 8, 0.125f, true, 2.0f, 0.25f, 0.25f, 0.25f},  // frame round(0.5) = 1 (halves round up)
      {4, 1, 8, 1.0f, true, 2.0f, 0.75f, 0.5f, 0.25f},    // frame 8 clamped to 7
      {4, 0, 8, 0.0f, false, -2.0f, 0.0f, 0.0f, 0.25f},   // frame 0; not oriented: size negated
      {0, 0, 0, 0.5f, true, 2.0f, 0.0f, 0.0f, 1.0f},      // no animation
  };
  for (const Case& c : cases) {
    SpriteInstanceValues s;
    s.position = Vector3(5.0f, 6.0f, 7.0f);
    s.size = 2.0f;
    s.oriented = c.oriented;
    s.columns = c.columns;
    s.row = c.row;
    s.frames = c.frames;
    s.phase = c.phase;
    s.fourth = 0.5f;
    float out[12];
    FillSpriteInstances(&s, 1, Vector3(1.0f, 1.0f, 1.0f), out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{4, 5, 6, c.size}));
    EXPECT_EQ(std::vector<float>(out + 8, out + 12), (std::vector<float>{c.u, c.v, c.step, 0.5f})) << c.phase;
  }
}

TEST(ObjectInstanceConstants, ImpactPointsUseTheNewestOnesWithOlderOnesWidened) {
  std::vector<ImpactPoint> points(20);
  for (int i = 0; i < 20; ++i) {
    points[size_t(i)].position = Vector3(float(i + 1), 0.0f, 0.0f);
    points[size_t(i)].invRadius2 = 1.0f;
    points[size_t(i)].time = 100000u + 3000u * uint32_t(i);
  }
  const uint32_t now = 100000u + 3000u * 19u;
  const ImpactConstants c = ComputeImpactConstants(points.data(), 20, 20, now, false, Color(0.5f, 0.25f, 1.0f, 1.0f));
  ASSERT_EQ(c.n, kMaxImpactPoints);
  // Points 7..20, oldest first; rank 7 of 20 gets g = 0.7, rank 10 and up g = 1.
  EXPECT_EQ(c.points[0][0], 7.0f);
  EXPECT_EQ(c.points[13][0], 20.0f);
  EXPECT_FLOAT_EQ(c.points[0][3], 1.0f / (0.7f * 0.7f));
  EXPECT_EQ(c.points[3][3], 1.0f);
  // Ages: 39 s for the oldest used, none for the newest.
  EXPECT_FLOAT_EQ(c.ages[0][0], 1.0f - 39000.0f / 60000.0f);
  EXPECT_EQ(c.ages[13][0], 1.0f);
  EXPECT_EQ(std::vector<float>(c.colour, c.colour + 4), (std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}));
  // Older than a minute counts 0; thermal imaging colours white.
  const ImpactConstants old = ComputeImpactConstants(points.data(), 2, 2, now + 120000u, true, Color());
  EXPECT_EQ(old.n, 2);
  EXPECT_EQ(old.ages[1][0], 0.0f);
  EXPECT_EQ(std::vector<float>(old.colour, old.colour + 4), (std::vector<float>{1, 1, 1, 1}));
}

class EngineDD9FanQueue : public EngineDD9Test {
protected:
  void StartWithSource() {
    ASSERT_TRUE(Start());
    EngineDD9::FanSource source;
    source.vertexBuffer = engine_->SharedVertexBuffer(0)->Get();
    source.baseVertex = 100;
    source.vertexCount = 900;
    engine_->SetFanSource(-1, source, nullptr, nullptr, 0x10000000u);
    BindVertexInput(*engine_, declaration_);
  }
  // One fan of n vertices 0..n-1.
  void Fan(int n) {
    std::vector<uint16_t> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) f[size_t(i)] = uint16_t(i);
    engine_->QueueFan(f.data(), n);
  }
  void TearDown() override {
    declaration_.Reset();
    EngineDD9Test::TearDown();
  }
  ComRef<VertexDeclaration> declaration_;
};

TEST_F(EngineDD9FanQueue, FansBecomeTrianglesFromTheFirstVertexPlusTheBaseVertex) {
  StartWithSource();
  EXPECT_EQ(engine_->FanQueueMode(), 1);
  const uint16_t fan[5] = {4, 5, 6, 7, 8};
  engine_->QueueFan(fan, 5);
  ASSERT_EQ(engine_->PendingFanIndices(), 9);
  const size_t from = CallCount();
  engine_->FlushFans();
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
  const std::vector<std::string> trace = Trace(from);
  EXPECT_EQ(OnlyCalls(trace, "DrawIndexedPrimitive"), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 900, 0, 3)"}));
  // The source's constants: flag 0x10000000 and no face sizes.
  char c25[128];
  std::snprintf(c25, sizeof c25, "SetPixelShaderConstantF(25, 1, [0.1, %g, %g, 0.7])", FLT_MAX, FLT_MAX);
  EXPECT_EQ(OnlyCalls(trace, "SetPixelShaderConstantF(25,"), (std::vector<std::string>{c25}));
  // The indices written: (4, 5, 6), (4, 6, 7), (4, 7, 8), each plus 100.
  DeferredIndexBuffer* ring = engine_->SharedIndexBuffer(engine_->FanRingIndex());
  void* data = nullptr;
  ASSERT_EQ(ring->Get()->Lock(0, 18, &data, D3DLOCK_READONLY), D3D_OK);
  const uint16_t* written = static_cast<const uint16_t*>(data);
  EXPECT_EQ(std::vector<uint16_t>(written, written + 9),
            (std::vector<uint16_t>{104, 105, 106, 104, 106, 107, 104, 107, 108}));
  ring->Get()->Unlock();
}

// A context that draws objects switches to flat drawing for the fans; fans of the same buffer
// further on (a higher base vertex) join the batch at their own base vertex.
TEST_F(EngineDD9FanQueue, ASourceFurtherOnInTheSameBufferJoinsTheBatchAtItsBaseVertex) {
  ASSERT_TRUE(Start());
  engine_->SetDrawMode(-1, 1);
  EngineDD9::FanSource source;
  source.vertexBuffer = engine_->SharedVertexBuffer(0)->Get();
  source.baseVertex = 100;
  source.vertexCount = 900;
  engine_->SetFanSource(-1, source, nullptr, nullptr, 0);
  EXPECT_EQ(engine_->DrawMode(-1), 0);
  BindVertexInput(*engine_, declaration_);
  const uint16_t fan[3] = {0, 1, 2};
  engine_->QueueFan(fan, 3);
  source.baseVertex = 110;
  source.vertexCount = 920;
  const size_t from = CallCount();
  engine_->SetFanSource(-1, source, nullptr, nullptr, 0);
  engine_->QueueFan(fan, 3);
  EXPECT_TRUE(OnlyCalls(Trace(from), "DrawIndexedPrimitive").empty());
  ASSERT_EQ(engine_->PendingFanIndices(), 6);
  engine_->FlushFans();
  EXPECT_EQ(OnlyCalls(Trace(from), "DrawIndexedPrimitive"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 920, 0, 2)"}));
  DeferredIndexBuffer* ring = engine_->SharedIndexBuffer(engine_->FanRingIndex());
  void* data = nullptr;
  ASSERT_EQ(ring->Get()->Lock(0, 12, &data, D3DLOCK_READONLY), D3D_OK);
  const uint16_t* written = static_cast<const uint16_t*>(data);
  EXPECT_EQ(std::vector<uint16_t>(written, written + 6), (std::vector<uint16_t>{100, 101, 102, 110, 111, 112}));
  ring->Get()->Unlock();
  // A lower base vertex (the buffer filled again from its start) ends the batch.
  engine_->QueueFan(fan, 3);
  source.baseVertex = 0;
  const size_t again = CallCount();
  engine_->SetFanSource(-1, source, nullptr, nullptr, 0);
  EXPECT_EQ(OnlyCalls(Trace(again), "DrawIndexedPrimitive").size(), 1u);
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
}

TEST_F(EngineDD9FanQueue, PendingIndicesFlushBeforeTheyWouldPassTheLimit) {
  StartWithSource();
  for (int i = 0; i < 455; ++i) Fan(5);
  EXPECT_EQ(engine_->PendingFanIndices(), 4095);
  const size_t from = CallCount();
  Fan(5);  // the 456th
  EXPECT_EQ(engine_->PendingFanIndices(), 9);
  EXPECT_EQ(OnlyCalls(Trace(from), "DrawIndexedPrimitive"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 900, 0, 1365)"}));
}

TEST_F(EngineDD9FanQueue, TheRingMovesToTheNextBufferWhenTheCurrentOneIsFull) {
  StartWithSource();
  // The first flush after the buffers were made starts a fresh buffer.
  Fan(5);
  engine_->FlushFans();
  const int first = engine_->FanRingIndex();
  EXPECT_EQ(engine_->FanRingOffset(), 9);
  // Fill up to 32511 indices of the buffer, then 255 more still fit (32766 of 32768)...
  for (int i = 0; i < 7; ++i) {
    for (int k = 0; k < 455; ++k) Fan(5);
    engine_->FlushFans();
  }
  Fan(1284 - 3);  // 3837 indices
  engine_->FlushFans();
  ASSERT_EQ(engine_->FanRingOffset(), 32511);
  Fan(87);
  size_t from = CallCount();
  engine_->FlushFans();
  EXPECT_EQ(engine_->FanRingIndex(), first);
  EXPECT_EQ(OnlyCalls(Trace(from), "DrawIndexedPrimitive"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 900, 32511, 85)"}));
  EXPECT_TRUE(OnlyCalls(Trace(from), "SetIndices").empty());
  // ...and the next fan does not: a new buffer from its start, after the fourth the first.
  Fan(5);
  from = CallCount();
  engine_->FlushFans();
  EXPECT_EQ(engine_->FanRingIndex(), (first + 1) % 4);
  EXPECT_EQ(engine_->FanRingOffset(), 9);
  EXPECT_EQ(OnlyCalls(Trace(from), "DrawIndexedPrimitive"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 900, 0, 3)"}));
  EXPECT_EQ(OnlyCalls(Trace(from), "SetIndices").size(), 1u);
}

TEST_F(EngineDD9FanQueue, FaceListsQueueEveryFaceAndFansWithoutSourceAreDropped) {
  StartWithSource();
  FaceData faces;
  const int a = faces.Add({0, 1, 2});
  faces.Add({3, 4, 5, 6});
  const int end = faces.Add({7, 8, 9});
  engine_->QueueFans(faces, a, end);  // the third face is past the end
  EXPECT_EQ(engine_->PendingFanIndices(), 9);
  engine_->FlushFans();

  engine_.reset();
  ASSERT_TRUE(Start());
  Fan(4);
  EXPECT_EQ(engine_->PendingFanIndices(), 0);
  EXPECT_TRUE(messages_.AnyContains("No source in QueueFan"));
}

TEST(FanSourceConstants, FlagAndFaceSizesGiveTheNonTLConstant) {
  float c[4];
  EngineDD9::FanSourceConstants(0, 4, 8, false, c);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0.0f, 0.25f, 0.125f, 0.7f}));
  EngineDD9::FanSourceConstants(0x10000000u, 0, 2, true, c);
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{0.01f, FLT_MAX, 0.5f, 0.7f}));
}


// An engine that draws levels, so that levels make their buffers.
class MeshDrawingEngine : public EngineDD9 {
public:
  bool CanDrawLevels() const override { return true; }
};

// A quad of two triangles in section 0 and one more triangle in section 1.
class EngineDD9Meshes : public EngineDD9Test {
protected:
  bool StartDrawing() {
    engine_.reset(new MeshDrawingEngine);
    EngineDD9CreateParams params;
    params.windowed = true;
    params.width = 640;
    params.height = 360;
    return engine_->Init(params);
  }
  Ref<LODShape> model_{new LODShape};
  // Buffer type 6 plain, 3 instanced, 1 on the processor.
  // The vertices and faces; the face offset of the third face.
  static int AddGeometry(Shape& level) {
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& v : p) level.AddVertex(Vector3(v[0], v[1], v[2]), Vector3(0, 0, 1), 0, v[0], v[1]);
    FaceData& f = level.Faces();
    f.Add({0, 1, 2});
    f.Add({0, 2, 3});
    return f.Add({1, 2, 3});
  }
  void Build(Shape& level, bool instanced, int type = -1) {
    const int third = AddGeometry(level);
    const FaceData& f = level.Faces();
    ShapeSection a;
    a.beg = 0;
    a.end = third;
    ShapeSection b;
    b.beg = third;
    b.end = f.Bytes();
    b.special = 1u << 26;  // a section of depth-bias step 1
    level.Sections().Add(a);
    level.Sections().Add(b);
    level.SetCanBeInstanced(instanced);
    // A processor level keeps its geometry (a model that follows the terrain): the triangle
    // list is built from it at every draw.
    if (type == 1) model_->SetModelKind(1);
    level.CreateVertexBuffer(type >= 0 ? type : instanced ? 3 : 6, type == 1 ? model_.GetRef() : nullptr, 0);
  }
};

TEST_F(EngineDD9Meshes, AnObjectDrawnSectionBySectionSetsItsFrameDeclarationShaderAndRanges) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, false);
  VertexBufferD3D9* buffer = EngineDD9::LevelBuffer(level);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->Instances(), 1);

  const size_t from = CallCount();
  engine_->BeginObject(-1, nullptr, Matrix4P(M3Identity, Vector3(10, 0, 0)), nullptr, -1.0f, 0);
  ASSERT_TRUE(engine_->BeginMesh(-1, level, nullptr, 0, 0, nullptr));
  engine_->DrawSection(-1, level, 0, level.Sections()[0], 0);
  engine_->DrawSection(-1, level, 1, level.Sections()[1], 5);
  engine_->EndMesh(-1);

  const std::vector<std::string> frame = Trace(from, {"SetVertexShaderConstantF(0,", "SetVertexShaderConstantF(7,",
                                                      "SetVertexShaderConstantF(39,"});
  EXPECT_EQ(frame, (std::vector<std::string>{"SetVertexShaderConstantF(0, 3, [1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0])",
                                             "SetVertexShaderConstantF(7, 1, [-10, 0, 0, 1])",
                                             "SetVertexShaderConstantF(39, 1, [0, 0, 1, 1])"}));
  EXPECT_EQ(OnlyCalls(Trace(from), "Draw"), (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)",
                                                                       "DrawIndexedPrimitive(4, 0, 1, 3, 6, 1)"}));
  // The declaration, both shaders and the lighting pixel constants come before the first draw.
  const std::vector<std::string> all = Trace(from);
  size_t declaration = all.size(), shader = all.size(), pixelShader = all.size(), lighting = all.size(),
         draw = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (declaration == all.size() && all[i].rfind("SetVertexDeclaration", 0) == 0) declaration = i;
    if (shader == all.size() && all[i].rfind("SetVertexShader(", 0) == 0) shader = i;
    if (pixelShader == all.size() && all[i].rfind("SetPixelShader(", 0) == 0) pixelShader = i;
    if (lighting == all.size() && all[i].rfind("SetPixelShaderConstantF(0,", 0) == 0) lighting = i;
    if (draw == all.size() && all[i].rfind("Draw", 0) == 0) draw = i;
  }
  EXPECT_LT(declaration, draw);
  EXPECT_LT(shader, draw);
  EXPECT_LT(pixelShader, draw);
  EXPECT_LT(lighting, draw);
  const DrawContext& c = engine_->Context(-1);
  EXPECT_EQ(c.vertexDeclaration, DVPlain);
  EXPECT_EQ(c.declaration, engine_->GetVertexShaderTables().Declarations().Get(buffer->Kind(), DVPlain));
  EXPECT_EQ(engine_->GetDepthBias(-1), 5);
  EXPECT_EQ(c.shadowReceiveMode, 0);  // distance not known
  EXPECT_EQ(c.lights.Size(), 0);

}

// A section whose vertex shader reads more than the level's vertex format holds (a normal-mapped
// material on a level made without tangents) draws with the plain shaders; the next level of
// the format that fits draws with the material's own again.
TEST_F(EngineDD9Meshes, AVertexShaderTheFormatCannotFeedFallsBackOnThePlainShaders) {
  ASSERT_TRUE(StartDrawing());
  Shape plainLevel;
  Build(plainLevel, false);
  ASSERT_EQ(EngineDD9::LevelBuffer(plainLevel)->Kind(), VDBasic);
  Ref<TexMaterial> normalMapped = new TexMaterial("normalmapped");
  normalMapped->SetVertexShaderID(VSNormalMap);
  normalMapped->SetPixelShaderID(PSNormalMap);
  Shape normalLevel;
  const int third = AddGeometry(normalLevel);
  ShapeSection whole;
  whole.beg = 0;
  whole.end = third;
  whole.SetMaterial(normalMapped);
  normalLevel.Sections().Add(whole);
  normalLevel.CreateVertexBuffer(6, nullptr, 0);
  ASSERT_EQ(EngineDD9::LevelBuffer(normalLevel)->Kind(), VDNormal);

  const DrawContext& c = engine_->Context(-1);
  auto drawn = [&](Shape& level, TexMaterial* material) {
    ShapeSection data = level.Sections()[0];
    data.SetMaterial(material);
    engine_->BeginObject(-1, nullptr, Matrix4P(M3Identity, Vector3(10, 0, 0)), nullptr, -1.0f, 0);
    EXPECT_TRUE(engine_->BeginMesh(-1, level, nullptr, 0, 0, nullptr));
    engine_->DrawSection(-1, level, 0, data, 0);
    engine_->EndMesh(-1);
    return std::make_pair(c.vertexShader, c.pixelShader);
  };
  Ref<TexMaterial> plain = new TexMaterial("plain");
  const auto plainShaders = drawn(plainLevel, plain);
  const auto ownShaders = drawn(normalLevel, normalMapped);
  ASSERT_NE(ownShaders.first, plainShaders.first);
  ASSERT_NE(ownShaders.second, plainShaders.second);
  EXPECT_EQ(drawn(plainLevel, normalMapped), plainShaders);
  EXPECT_EQ(drawn(normalLevel, normalMapped), ownShaders);
}

// The lighting pixel constants come right after the per-draw vertex constants, before the
// pixel shader adds its own: a section of the simple water keeps the c7 its pixel constants give
// (w -0.4), which the lighting's c7 (w the material's alpha) would otherwise replace.
TEST_F(EngineDD9Meshes, ThePixelShadersOwnConstantsFollowTheLightingOnes) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, false);
  Ref<TexMaterial> water = new TexMaterial("water");
  water->SetPixelShaderID(PSWaterSimple);
  level.Sections()[0].SetMaterial(water);
  engine_->BeginObject(-1, nullptr, Matrix4P(M3Identity, Vector3(10, 0, 0)), nullptr, -1.0f, 0);
  ASSERT_TRUE(engine_->BeginMesh(-1, level, nullptr, 0, 0, nullptr));
  const size_t from = CallCount();
  engine_->DrawSection(-1, level, 0, level.Sections()[0], 0);
  engine_->EndMesh(-1);
  const auto ps = register_testing::WrittenRegisters(Trace(from), "SetPixelShaderConstantF");
  ASSERT_TRUE(ps.count(7));
  EXPECT_FLOAT_EQ(ps.at(7).w, -0.4f);
  ASSERT_TRUE(ps.count(9));  // the lighting constants were set for the draw
}

// The projection registers c3..c6 follow the scene camera's projection, and a depth bias pulls
// the depth rows towards the eye; the fog values of the scene reach the context.
TEST_F(EngineDD9Meshes, AnObjectFrameWritesTheCameraProjectionAndItsDepthBias) {
  ASSERT_TRUE(StartDrawing());
  Scene scene(engine_.get());
  Scene* previousScene = TheScene;
  TheScene = &scene;
  Camera& camera = *scene.GetCamera();
  camera.SetTransform(Matrix4P(M3Identity, VZero));
  camera.SetPerspective(0.5f, 1000, 0.7f, 0.4f, 100, 70, 1000);
  camera.UpdateProjection(engine_.get());
  const Matrix4P& p = camera.Projection();
  const float sx = p.Orientation().Get(0, 0), sy = p.Orientation().Get(1, 1);
  const float zs = p.Orientation().Get(2, 2), zo = p.Position()[2];
  ASSERT_GT(sx, 0.0f);
  ASSERT_NE(zs, 0.0f);

  size_t from = CallCount();
  engine_->BeginObject(-1, nullptr, Matrix4P(M3Identity, Vector3(0, 0, 10)), nullptr, 100.0f, 0);
  std::map<int, Vector4> vs = register_testing::WrittenRegisters(Trace(from), "SetVertexShaderConstantF");
  EXPECT_REGISTER_NEAR(vs[3], Vector4(sx, 0, 0, 0));
  EXPECT_REGISTER_NEAR(vs[4], Vector4(0, sy, 0, 0));
  EXPECT_REGISTER_NEAR(vs[5], Vector4(0, 0, zs, 1));
  EXPECT_REGISTER_NEAR(vs[6], Vector4(0, 0, zo, 0));
  EXPECT_EQ(engine_->Context(-1).fogEnd, scene.GetFogEnd());

  from = CallCount();
  engine_->SetDepthBias(-1, 400);
  vs = register_testing::WrittenRegisters(Trace(from), "SetVertexShaderConstantF");
  ASSERT_EQ(vs.count(5), 1u);
  // A large bias: the device log keeps six digits.
  const float x = camera.Near() * 1.25f * 400;
  EXPECT_GT(zs - vs[5].z, 1e-4f);
  EXPECT_NEAR(vs[5].z, (1 - x * 1e-7f) * zs - x * 1e-6f, 1e-5f);
  EXPECT_NEAR(vs[6].z, (1 - x * 1e-7f) * zo, 1e-5f);
  EXPECT_NEAR(vs[3].x, sx, 1e-5f);
  // The same bias again writes nothing.
  from = CallCount();
  engine_->SetDepthBias(-1, 400);
  EXPECT_TRUE(OnlyCalls(Trace(from), "SetVertexShaderConstantF").empty());
  TheScene = previousScene;
}

TEST_F(EngineDD9Meshes, InstancesGoInBatchesOfTheBufferCapacityOrOneByOne) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, true);
  VertexBufferD3D9* buffer = EngineDD9::LevelBuffer(level);
  ASSERT_NE(buffer, nullptr);
  const int batch = buffer->Instances();
  ASSERT_GE(batch, 2);
  ASSERT_LE(2 * batch, 65535);
  std::vector<ObjectInstanceInfo> instances(static_cast<size_t>(batch + 3));
  for (size_t i = 0; i < instances.size(); ++i) instances[i].transform = Matrix4P(M3Identity, Vector3(float(i), 0, 0));

  size_t from = CallCount();
  engine_->DrawInstances(-1, level, instances.data(), int(instances.size()), 0);
  std::vector<std::string> draws;
  for (const std::string& call : Trace(from, {"Draw", "SetVertexShaderConstantF(46,"}))
    draws.push_back(call.rfind("Draw", 0) == 0 ? call : call.substr(0, call.find('[')));
  const auto batchDraws = [&](int n) {
    return std::vector<std::string>{
        "SetVertexShaderConstantF(46, " + std::to_string(5 * n) + ", ",
        "DrawIndexedPrimitive(4, 0, 0, " + std::to_string(4 + 4 * (n - 1)) + ", 0, " + std::to_string(2 * n) + ")",
        "DrawIndexedPrimitive(4, 0, 1, " + std::to_string(3 + 4 * (n - 1)) + ", " + std::to_string(6 * batch) +
            ", " + std::to_string(n) + ")"};
  };
  std::vector<std::string> expected = batchDraws(batch);
  for (const std::string& d : batchDraws(3)) expected.push_back(d);
  EXPECT_EQ(draws, expected);
  const DrawContext& c = engine_->Context(-1);
  EXPECT_EQ(c.declaration, engine_->GetVertexShaderTables().Declarations().Get(buffer->Kind(), DVInstanced));
  // The second section's own depth-bias step outweighs the call's 0.
  EXPECT_EQ(engine_->GetDepthBias(-1), 5);

  // A level of one instance per batch draws each instance on its own.
  Shape single;
  Build(single, false);
  from = CallCount();
  engine_->DrawInstances(-1, single, instances.data(), 2, 0);
  EXPECT_EQ(OnlyCalls(Trace(from), "Draw"),
            (std::vector<std::string>{"DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)", "DrawIndexedPrimitive(4, 0, 1, 3, 6, 1)",
                                      "DrawIndexedPrimitive(4, 0, 0, 4, 0, 2)", "DrawIndexedPrimitive(4, 0, 1, 3, 6, 1)"}));
  // Each instance its own frame (the first one's equals the batch frame left before, so the
  // cache drops it).
  EXPECT_EQ(Trace(from, {"SetVertexShaderConstantF(0,"}),
            std::vector<std::string>{"SetVertexShaderConstantF(0, 3, [1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0])"});

  // Instance data still being filled: nothing is drawn.
  buffer->Vertices()->SetPending();
  from = CallCount();
  engine_->DrawInstances(-1, level, instances.data(), int(instances.size()), 0);
  EXPECT_TRUE(OnlyCalls(Trace(from), "Draw").empty());
  buffer->Vertices()->Complete(nullptr);
}


TEST_F(EngineDD9Meshes, ObjectsReceiveShadowsWithinTheShadowDistanceSeenThroughTheView) {
  ASSERT_TRUE(StartDrawing());
  engine_->SetShadowDistance(100.0f);
  engine_->SetBaseLightLevel(0.5f);
  // Without a scene camera both half-angle tangents are 1: the limit is 3 x 100^2.
  struct Case {
    float distance2;
    bool screenSpaceShadows;
    int renderMode;
    int mode;
  } cases[] = {{29000.0f, true, 0, 1}, {31000.0f, true, 0, 0}, {-1.0f, true, 0, 0},
               {29000.0f, false, 0, 0}, {29000.0f, true, 1, 3}};
  for (const Case& k : cases) {
    engine_->SetScreenSpaceShadows(-1, k.screenSpaceShadows);
    engine_->SetRenderMode(k.renderMode);
    engine_->Context(-1).ForgetConstants();
    const size_t from = CallCount();
    engine_->BeginObject(-1, nullptr, Matrix4P(M3Identity, VZero), nullptr, k.distance2, 0);
    EXPECT_EQ(engine_->Context(-1).shadowReceiveMode, k.mode) << k.distance2 << " mode " << k.renderMode;
    // The shadow-buffer pass leaves PS c10 alone.
    EXPECT_EQ(Trace(from, {"SetPixelShaderConstantF(10,"}),
              k.renderMode == 1 ? std::vector<std::string>{}
                                : std::vector<std::string>{"SetPixelShaderConstantF(10, 1, [0.5, 0.5, 0.5, 50])"});
  }
  engine_->SetRenderMode(0);
}


// A drawing job's worker context draws in the pass of the main context that started its batch:
// inside a pass that receives shadows its objects read the shadow mask at stage 15 as they do
// when drawn on the main context itself (one processor), and outside such a pass neither does.
TEST_F(EngineDD9Meshes, ObjectsDrawnByJobsReceiveShadowsAsOnTheMainContext) {
  ASSERT_TRUE(StartDrawing());
  ASSERT_NE(engine_->ShadowMaskTexture(), nullptr);
  engine_->SetShadowDistance(100.0f);
  Shape level;
  Build(level, false);
  // Draws the level on the context; its shadow-receiving mode and stage 15 afterwards.
  auto draw = [&](int context) {
    engine_->BeginObject(context, nullptr, Matrix4P(M3Identity, Vector3(0, 0, 10)), nullptr, 100.0f, 0);
    EXPECT_TRUE(engine_->BeginMesh(context, level, nullptr, 0, 0, nullptr));
    engine_->DrawSection(context, level, 0, level.Sections()[0], 0);
    engine_->EndMesh(context);
    const DrawContext& c = engine_->Context(context);
    return std::vector<int>{c.shadowReceiveMode, c.stage15IsShadowMask,
                            c.textures[15].Get() == engine_->ShadowMaskTexture() ? 1 : 0};
  };
  for (const bool receiving : {true, false, true}) {
    SCOPED_TRACE(receiving);
    const std::vector<int> expected = receiving ? std::vector<int>{1, 1, 1} : std::vector<int>{0, 0, 0};
    engine_->SetScreenSpaceShadows(-1, receiving);
    EXPECT_EQ(draw(-1), expected);
    // Two jobs on one worker: the first takes the template, the next keeps the cache.
    engine_->StartCommandBuffers(1, 2);
    for (int job = 0; job < 2; ++job) {
      const int context = engine_->PrepareCommandBuffer(job, 0);
      ASSERT_EQ(context, 0);
      EXPECT_EQ(draw(context), expected) << job;
      engine_->SubmitCommandBuffer(context, job, nullptr);
    }
    engine_->EndCommandBuffers();
    engine_->SetScreenSpaceShadows(-1, false);
  }
}

TEST_F(EngineDD9Meshes, AProcessorLevelIsDrawnOnceFromItsTriangleList) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, false, 1);
  VertexBufferD3D9* buffer = EngineDD9::LevelBuffer(level);
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(buffer->IsDynamic());
  // The draw's animation moves every vertex 5 m up and turns its normal to the side: the
  // second pass draws the moved ones with the turned normals.
  AnimationContext moved;
  moved.BindLevel(level, true);
  ASSERT_TRUE(moved.IsActive());
  for (int v = 0; v < moved.Positions().Size(); v++) moved.Positions()[v] += Vector3(0, 5, 0);
  AutoArray<PackedNormal>& turned = moved.NormalsForChange(level);
  ASSERT_EQ(turned.Size(), level.NVertices());
  for (int v = 0; v < turned.Size(); v++) turned[v] = PackedNormal(Vector3(1, 0, 0));
  for (int pass = 0; pass < 2; ++pass) {
    const size_t from = CallCount();
    engine_->BeginObject(-1, nullptr, Matrix4P(M3Identity, VZero), nullptr, -1.0f, 0);
    ASSERT_TRUE(engine_->BeginMesh(-1, level, nullptr, 0, 0, pass == 0 ? nullptr : &moved));
    // The three faces' corners in order: (0, 1, 2), (0, 2, 3), (1, 2, 3).
    const int corners[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    const AutoArray<SVertex9>& triangles = engine_->DynamicTriangles();
    ASSERT_EQ(triangles.Size(), 9);
    for (int i = 0; i < 9; i++) {
      const Vector3 expected = level.Pos(corners[i]) + Vector3(0, pass == 0 ? 0.0f : 5.0f, 0);
      EXPECT_EQ(Vector3(triangles[i].pos[0], triangles[i].pos[1], triangles[i].pos[2]), expected) << pass << " " << i;
      EXPECT_EQ(triangles[i].normal, PackVectorColor(pass == 0 ? level.PackedNorm(corners[i]) : PackedNormal(Vector3(1, 0, 0))))
          << pass << " " << i;
    }
    engine_->DrawSection(-1, level, 0, level.Sections()[0], 0);
    engine_->DrawSection(-1, level, 1, level.Sections()[1], 0);
    engine_->EndMesh(-1);
    EXPECT_EQ(OnlyCalls(Trace(from), "Draw"), std::vector<std::string>{"DrawPrimitiveUP(4, 3, 20)"}) << pass;
  }
}

}  // namespace
}  // namespace engdd9_testing
