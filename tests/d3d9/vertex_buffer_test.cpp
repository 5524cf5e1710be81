// Vertex and index buffers of model levels on the recording device: the bytes of every format
// against an encoder of the layouts written here, section ranges, instance budgets, the cache,
// the out-of-video-memory retry, the refresh queue and background filling.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9/background_queue.hpp"
#include "d3d9/vertex_buffer.hpp"
#include "d3d9/vertex_fill_ops.hpp"
#include "d3d9/vertex_formats.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "tests/d3d9/engdd9_fixture.hpp"

namespace engdd9_testing {
namespace {

// ---- The encoder of the formats, from their byte layouts

struct Bytes {
  std::vector<uint8_t> b;
  void U32(uint32_t v) {
    for (int k = 0; k < 4; k++) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  void F32(float f) { U32(std::bit_cast<uint32_t>(f)); }
};

// A 10:10:10 word (x bits 0-9, y 10-19, z 20-29, each component -(field / 511)) as a colour
// of red = x, green = y, blue = z: round((1 - c) * 0.5 * 255), to nearest even.
uint32_t VectorColour(uint32_t raw) {
  uint32_t out = 0;
  for (int k = 0; k < 3; k++) {
    int field = static_cast<int>((raw >> (10 * k)) & 0x3FF);
    if (field & 0x200) field -= 0x400;
    const float c = -static_cast<float>(field) / 511.0f;
    const long r = std::lrint((1.0f - c) * 0.5f * 255.0f);
    const uint32_t ch = static_cast<uint32_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
    out |= ch << (16 - 8 * k);
  }
  return out;
}

// The level's inputs as the test wrote them.
struct Input {
  std::vector<std::array<float, 3>> pos;
  std::vector<uint32_t> normal, uv0, uv1, s, t, weights, bones;
  std::vector<std::array<float, 3>> custom;
  struct Neighbour {
    int a, b;
    uint32_t wa, ia, wb, ib;
  };
  std::vector<Neighbour> neighbours;
  std::vector<uint32_t> user;
};

enum Part { P, N, U0, U1, S, T, W, I, X, C };

void Encode(Bytes& out, const Input& in, const std::vector<Part>& parts, int instances) {
  const int n = static_cast<int>(in.pos.size());
  for (int k = 0; k < instances; k++) {
    for (int i = 0; i < n; i++) {
      for (Part p : parts) {
        switch (p) {
          case P: for (float f : in.pos[i]) out.F32(f); break;
          case N: out.U32(VectorColour(in.normal[i])); break;
          case U0: out.U32(in.uv0[i]); break;
          case U1: out.U32(in.uv1[i]); break;
          case S: out.U32(VectorColour(in.s[i])); break;
          case T: out.U32(VectorColour(in.t[i])); break;
          case W: out.U32(in.weights[i]); break;
          case I: out.U32(in.bones[i]); break;
          case X: out.U32(static_cast<uint32_t>(k) * 0x01010101u); break;
          case C: for (float f : in.custom[i]) out.F32(f); break;
        }
      }
    }
  }
}

struct FormatCase {
  const char* name;
  int shader;     // vertex shader id, -1 none
  bool secondUV;  // a stage on the second set
  int type;       // 3 instanced, 5 skinned, 6 plain
  int stride;
  std::vector<Part> parts;  // empty: sprite, point or skinned shadow volume
};

// An engine that draws levels (so levels make buffers) and whose command buffers are active
// while the test says so.
class DrawingEngine : public EngineDD9 {
public:
  bool active = false;
  bool drawsLevels = true;
  bool IsCommandBufferActive() const override { return active; }
  bool CanDrawLevels() const override { return drawsLevels; }
};

// The fixture: 5 vertices with every per-vertex array, faces (a triangle, a quad, a triangle
// with a repeated corner, one with a vertex index past the end and a two-corner face) in two
// sections.
class VertexBufferTest : public EngineDD9Test {
protected:
  void Build(Shape& level, int shader, bool secondUV) {
    level.Data().uv[0].SetRange(0.0f, 0.0f, 1.0f, 1.0f);
    level.Data().uv[1].SetRange(-1.0f, -1.0f, 1.0f, 1.0f);
    const float p[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5f}, {-0.25f, 2, 1}};
    const Vector3 normals[5] = {Vector3(0, 0, 1), Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0.6f, 0.8f, 0),
                                Vector3(-0.48f, 0.6f, 0.64f)};
    const uint32_t users[5] = {0, 17, 128, 255, 3};
    for (int i = 0; i < 5; i++) {
      const float uv1[2] = {-0.5f + 0.25f * i, 0.75f - 0.3f * i};
      level.AddVertex(Vector3(p[i][0], p[i][1], p[i][2]), normals[i], users[i] << 20, 0.2f * i, 1.0f - 0.2f * i, uv1);
    }
    VertexTableData& d = level.Data();
    for (int i = 0; i < 5; i++) {
      d.tangents.Add(PackedNormal(Vector3(0, 1, 0)));
      d.tangents.Add(PackedNormal(Vector3(normals[(i + 1) % 5])));
      VertexBoneWeights w;
      for (int k = 0; k < i % 5 && k < 4; k++) w.Add(VertexBoneWeights::MakeEntry(3 * i + k, 40 + 50 * k));
      d.boneWeights.Add(w);
      VertexTableData::Neighbours nb;
      nb.a = static_cast<int16_t>((i + 1) % 5);
      // Neighbour A's record differs from the vertex's own, so each triple shows whose it is.
      nb.weightsA.Add(VertexBoneWeights::MakeEntry(100 + i, 9 + i));
      nb.b = static_cast<int16_t>(i == 2 ? 7 : (i + 2) % 5);  // 7: out of range
      nb.weightsB.Add(VertexBoneWeights::MakeEntry(20 + i, 30));
      nb.weightsB.Add(VertexBoneWeights::MakeEntry(40 + i, 225));
      d.neighbours.Add(nb);
      d.customVectors.Add(Vector3(0.5f * i, -1.0f * i, 2.0f));
    }
    FaceData& f = level.Faces();
    f.Add({0, 1, 2});
    f.Add({1, 2, 3, 4});
    const int second = f.Add({0, 0, 1});
    f.Add({0, 1, 9});
    f.Add({3, 4});
    Ref<TexMaterial> material;
    if (shader >= 0 || secondUV) {
      material = new TexMaterial("fixture");
      material->SetVertexShaderID(static_cast<VertexShaderID>(shader >= 0 ? shader : VSBasic));
      if (secondUV) material->TexGenRef(0).uvSource = UVTex1;
    }
    ShapeSection a;
    a.material = material;
    a.beg = 0;
    a.end = second;
    ShapeSection b = a;
    b.beg = second;
    b.end = f.Bytes();
    level.Sections().Add(a);
    level.Sections().Add(b);
    level.SetCanBeInstanced(true);
  }

  Input Read(const Shape& level) {
    Input in;
    const VertexTableData& d = *level.GetData();
    for (int i = 0; i < level.NVertices(); i++) {
      in.pos.push_back({d.positions[i].x, d.positions[i].y, d.positions[i].z});
      in.normal.push_back(d.normals[i].Raw());
      in.uv0.push_back(d.uv[0].GetPacked(i).Raw());
      in.uv1.push_back(d.uv[1].GetPacked(i).Raw());
      in.s.push_back(d.tangents[2 * i].Raw());
      in.t.push_back(d.tangents[2 * i + 1].Raw());
      uint32_t w = 0, b = 0;
      for (int k = 0; k < d.boneWeights[i].count; k++) {
        w |= uint32_t(d.boneWeights[i].entries[k].weight) << (8 * k);
        b |= uint32_t(d.boneWeights[i].entries[k].bone) << (8 * k);
      }
      in.weights.push_back(w);
      in.bones.push_back(b);
      in.custom.push_back({d.customVectors[i].x, d.customVectors[i].y, d.customVectors[i].z});
      in.user.push_back((d.clipFlags[i] >> 20) & 0xFF);
      Input::Neighbour nb{d.neighbours[i].a, d.neighbours[i].b, 0, 0, 0, 0};
      for (int k = 0; k < d.neighbours[i].weightsA.count; k++) {
        nb.wa |= uint32_t(d.neighbours[i].weightsA.entries[k].weight) << (8 * k);
        nb.ia |= uint32_t(d.neighbours[i].weightsA.entries[k].bone) << (8 * k);
      }
      uint32_t wb = 0, ib = 0;
      for (int k = 0; k < d.neighbours[i].weightsB.count; k++) {
        wb |= uint32_t(d.neighbours[i].weightsB.entries[k].weight) << (8 * k);
        ib |= uint32_t(d.neighbours[i].weightsB.entries[k].bone) << (8 * k);
      }
      nb.wb = wb;
      nb.ib = ib;
      in.neighbours.push_back(nb);
    }
    return in;
  }

  // The device's copy of a buffer.
  template <class Buffer>
  std::vector<uint8_t> Copy(Buffer* buffer, int bytes) {
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    void* data = nullptr;
    if (!buffer || Failed(buffer->Lock(0, bytes, &data, D3DLOCK_READONLY)) || !data) return {};
    std::memcpy(out.data(), data, out.size());
    buffer->Unlock();
    return out;
  }

  VertexBufferD3D9* Make(Shape& level, int type, bool staticPlacement = false) {
    Ref<RefCount> made = engine_->CreateVertexBuffer(level, type, staticPlacement ? 1 : 0);
    // The test holds the buffer, not the level (which may go first).
    auto* buffer = static_cast<VertexBufferD3D9*>(made.GetRef());
    if (buffer) buffer->DetachShape();
    held_.push_back(made);
    return buffer;
  }

  std::vector<Ref<RefCount>> held_;

  // Start, with a drawing engine.
  bool StartDrawing() {
    auto* engine = new DrawingEngine;
    engine_.reset(engine);
    EngineDD9CreateParams params;
    params.windowed = true;
    params.width = 640;
    params.height = 360;
    return engine->Init(params);
  }
  DrawingEngine& Drawing() { return static_cast<DrawingEngine&>(*engine_); }

  void TearDown() override {
    held_.clear();
    EngineDD9Test::TearDown();
  }
};

// The expected indices of the fixture's faces: per section, per instance, the fans of the
// faces that are usable.
std::vector<uint16_t> ExpectedFaceIndices(int instances, int n) {
  std::vector<uint16_t> out;
  for (int k = 0; k < instances; k++) {
    const int base = k * n;
    for (int v : {0, 1, 2, 1, 2, 3, 1, 3, 4}) out.push_back(static_cast<uint16_t>(base + v));
  }
  return out;
}

std::vector<uint8_t> IndexBytes(const std::vector<uint16_t>& indices) {
  std::vector<uint8_t> out;
  for (uint16_t i : indices) {
    out.push_back(static_cast<uint8_t>(i));
    out.push_back(static_cast<uint8_t>(i >> 8));
  }
  return out;
}

TEST_F(VertexBufferTest, EveryFormatIsByteExact) {
  ASSERT_TRUE(StartDrawing());
  const std::vector<FormatCase> cases = {
      {"SVertex9", -1, false, 6, 20, {P, N, U0}},
      {"SVertexSkinned9", -1, false, 5, 28, {P, N, U0, W, I}},
      {"SVertexInstanced9", -1, false, 3, 24, {P, N, U0, X}},
      {"SVertexNormal9", VSNormalMap, false, 6, 28, {P, N, U0, S, T}},
      {"SVertexNormalSkinned9", VSNormalMap, false, 5, 36, {P, N, U0, S, T, W, I}},
      {"SVertexNormalInstanced9", VSNormalMap, false, 3, 32, {P, N, U0, S, T, X}},
      {"SVertexUV29", -1, true, 6, 24, {P, N, U0, U1}},
      {"SVertexSkinnedUV29", -1, true, 5, 32, {P, N, U0, U1, W, I}},
      {"SVertexInstancedUV29", -1, true, 3, 28, {P, N, U0, U1, X}},
      {"SVertexNormalUV29", VSNormalMap, true, 6, 32, {P, N, U0, U1, S, T}},
      {"SVertexNormalSkinnedUV29", VSNormalMap, true, 5, 40, {P, N, U0, U1, S, T, W, I}},
      {"SVertexNormalInstancedUV29", VSNormalMap, true, 3, 36, {P, N, U0, U1, S, T, X}},
      {"SVertexNormalCustom9", VSTerrain, false, 6, 40, {P, N, U0, S, T, C}},
      {"SVertexShadowVolume9", VSShadowVolume, false, 6, 16, {P, N}},
      {"SVertexShadowVolumeInstanced9", VSShadowVolume, false, 3, 20, {P, N, X}},
      {"SVertexShadowVolumeSkinned9", VSShadowVolume, false, 5, 60, {}},
      {"SVertexSpriteInstanced9", VSSprite, false, 3, 4, {}},
      {"SVertexPoint9", VSPoint, false, 6, 20, {}},
  };
  ASSERT_EQ(cases.size(), 18u);
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    Shape level;
    Build(level, c.shader, c.secondUV);
    const Input in = Read(level);
    const int n = level.NVertices();
    VertexBufferD3D9* vb = Make(level, c.type);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(vb->Vertices(), nullptr);
    EXPECT_EQ(vb->Vertices()->Stride(), c.stride);
    const int instances = vb->Instances();
    Bytes expected;
    std::vector<uint16_t> indices;
    if (c.shader == VSSprite) {
      EXPECT_EQ(instances, 56);
      for (int i = 0; i < instances; i++) {
        for (uint32_t corner : {0x0000u, 0xFF00u, 0x00FFu, 0xFFFFu}) expected.U32(uint32_t(i) * 65536u + corner);
        for (int v : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(4 * i + v));
      }
    } else if (c.shader == VSPoint) {
      for (int i = 0; i < n; i++) {
        for (uint32_t corner : {0x00000000u, 0x00010000u, 0x00000001u, 0x00010001u}) {
          for (float f : in.pos[i]) expected.F32(f);
          expected.U32(corner);
          expected.U32(in.user[i] << 24);
        }
        for (int v : {0, 1, 2, 2, 1, 3}) indices.push_back(static_cast<uint16_t>(4 * i + v));
      }
    } else if (c.parts.empty()) {
      for (int i = 0; i < n; i++) {
        for (float f : in.pos[i]) expected.F32(f);
        expected.U32(in.weights[i]);
        expected.U32(in.bones[i]);
        for (int k = 0; k < 2; k++) {
          const int other = k == 0 ? in.neighbours[i].a : in.neighbours[i].b;
          const int at = other >= 0 && other < n ? other : i;  // out of range: its own position
          for (float f : in.pos[at]) expected.F32(f);
          expected.U32(k == 0 ? in.neighbours[i].wa : in.neighbours[i].wb);
          expected.U32(k == 0 ? in.neighbours[i].ia : in.neighbours[i].ib);
        }
      }
      indices = ExpectedFaceIndices(1, n);
    } else {
      EXPECT_EQ(instances, c.type == 3 ? (c.shader == VSShadowVolume ? 56 : 33) : 1);
      Encode(expected, in, c.parts, instances);
      indices = ExpectedFaceIndices(instances, n);
    }
    const int bytes = vb->Vertices()->Count() * vb->Vertices()->Stride();
    EXPECT_EQ(Copy(vb->Vertices()->Handle()->Get(), bytes), expected.b);
    ASSERT_NE(vb->Indices(), nullptr);
    EXPECT_EQ(Copy(vb->Indices()->Handle()->Get(), 2 * vb->Indices()->Count()), IndexBytes(indices));
  }
}

TEST(VertexFormats, PackedComponents) {
  EXPECT_EQ(PackVectorColor(0, 0, 1), 0x00808000u);
  EXPECT_EQ(PackVectorColor(0, 0, -1), 0x008080FFu);
  EXPECT_EQ(PackVectorColor(1, 0, 0), 0x00008080u);
  EXPECT_EQ(PackColor(1.0f, 0.0f, 0.5f, 2.0f), 0xFF0080FFu);
  VertexBoneWeights two;
  two.Add(VertexBoneWeights::MakeEntry(7, 200));
  two.Add(VertexBoneWeights::MakeEntry(9, 55));
  uint32_t weights = 1, bones = 1;
  UnpackSkinWeights(weights, bones, two);
  EXPECT_EQ(weights, 0x000037C8u);
  EXPECT_EQ(bones, 0x00000907u);
  uint32_t corners[16];
  FillSpriteCorners(corners, 4);
  EXPECT_EQ(std::vector<uint32_t>(corners + 12, corners + 16),
            (std::vector<uint32_t>{0x00030000u, 0x0003FF00u, 0x000300FFu, 0x0003FFFFu}));
  uint16_t quads[12];
  FillQuadIndices(quads, 2);
  EXPECT_EQ(std::vector<uint16_t>(quads + 6, quads + 12), (std::vector<uint16_t>{4, 5, 6, 6, 5, 7}));
}

TEST_F(VertexBufferTest, DeclarationsMatchTheFormatsAndFailAsAWhole) {
  ASSERT_TRUE(StartDrawing());
  int entries = 0;
  for (int d = 0; d < VDCount; d++) {
    for (int v = 0; v < DVCount; v++) {
      const VertexElement* e = VertexDeclarationElements(static_cast<VertexDecl>(d), static_cast<DeclVariant>(v));
      if (!e) continue;
      ++entries;
      int end = 0;
      for (; e->Stream != 0xFF; ++e) {
        const int size = e->Type == D3DDECLTYPE_FLOAT3 ? 12 : 4;
        end = std::max(end, e->Offset + size);
      }
      EXPECT_EQ(end, VertexFormatSize(static_cast<VertexDecl>(d), static_cast<DeclVariant>(v))) << d << " " << v;
    }
  }
  EXPECT_EQ(entries, 18);
  VertexDeclarationTable table;
  EXPECT_TRUE(table.Create(engine_->GetDevice()));
  EXPECT_NE(table.Get(VDNormalUV2, DVInstanced), nullptr);
  EXPECT_EQ(table.Get(VDSkinned, DVPlain), nullptr);
  EXPECT_NE(table.Get2D(), nullptr);
  d3d_->InjectFailure("CreateVertexDeclaration", E_OUTOFMEMORY, 1);
  EXPECT_FALSE(table.Create(engine_->GetDevice()));
  EXPECT_EQ(table.Get(VDBasic, DVPlain), nullptr);
}

TEST_F(VertexBufferTest, MissingDataFallsBackAndIsLoggedOnce) {
  ASSERT_TRUE(StartDrawing());
  for (int type : {6, 3}) {
    Shape level;
    Build(level, VSNormalMap, false);
    level.Data().tangents.Clear();
    const size_t logs = messages_.Logs().size();
    VertexBufferD3D9* vb = Make(level, type);
    ASSERT_NE(vb, nullptr);
    const std::vector<std::string> all = messages_.Logs();
    const std::vector<std::string> lines(all.begin() + static_cast<ptrdiff_t>(logs), all.end());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], type == 6 ? "Generating ST on the fly is very slow - ReportStack not available"
                                  : "Error: ST shouldn't be calculated anymore");
    // S = T = normal in both the plain and the instanced format.
    const int stride = vb->Vertices()->Stride();
    const std::vector<uint8_t> bytes = Copy(vb->Vertices()->Handle()->Get(), vb->Vertices()->Count() * stride);
    for (int i = 0; i < vb->Vertices()->Count(); i++) {
      uint32_t normal, s, t;
      std::memcpy(&normal, &bytes[i * stride + 12], 4);
      std::memcpy(&s, &bytes[i * stride + 20], 4);
      std::memcpy(&t, &bytes[i * stride + 24], 4);
      EXPECT_EQ(s, normal);
      EXPECT_EQ(t, normal);
    }
  }
}

TEST_F(VertexBufferTest, ShortSecondSetAndMissingSkinHaveTheirSubstitutes) {
  ASSERT_TRUE(StartDrawing());
  Shape uv2;
  Build(uv2, -1, true);
  uv2.Data().uv[1].Resize(2);
  VertexBufferD3D9* vb = Make(uv2, 6);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(messages_.Logs().back(), "2nd UV set needed, but not defined in ReportStack not available");
  std::vector<uint8_t> bytes = Copy(vb->Vertices()->Handle()->Get(), 5 * 24);
  for (int i = 0; i < 5; i++) EXPECT_EQ(std::memcmp(&bytes[i * 24 + 16], &bytes[i * 24 + 20], 4), 0) << i;
  // The second set's range is the neutral one when it does not cover the level.
  EXPECT_EQ(vb->maxUV[1][0], 1.0f);
  EXPECT_EQ(vb->minUV[1][0], 0.0f);

  Shape skinned;
  Build(skinned, -1, false);
  skinned.Data().boneWeights.Clear();
  vb = Make(skinned, 5);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(messages_.Reports().back(), "Warning: Object is animated, but no skeleton is defined");
  bytes = Copy(vb->Vertices()->Handle()->Get(), 5 * 28);
  for (int i = 0; i < 5; i++) {
    for (int b = 20; b < 28; b++) EXPECT_EQ(bytes[i * 28 + b], 0) << i;
  }
}

TEST_F(VertexBufferTest, BadFacesAreSkippedByCountFillAndRanges) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, -1, false);
  // A face whose corner count runs past the end of the face array.
  FaceData& f = level.Faces();
  const int bad = f.Add({0, 1, 2});
  f.SetWords(f.Bytes(), f.FaceCount())[bad / 2] = 40;
  level.Sections()[1].end = f.Bytes();
  VertexBufferD3D9* vb = Make(level, 6);
  ASSERT_NE(vb, nullptr);
  EXPECT_EQ(vb->Indices()->Count(), 9);
  ASSERT_EQ(vb->Ranges().Size(), 2);
  EXPECT_EQ(vb->Ranges()[0].end, 9);
  EXPECT_EQ(vb->Ranges()[1].beg, 9);
  EXPECT_EQ(vb->Ranges()[1].end, 9);
}

TEST_F(VertexBufferTest, SectionRangesFollowTheIndexData) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, -1, false);
  // A third section over the first one's faces shares its start.
  ShapeSection again = level.Sections()[0];
  level.Sections().Add(again);
  VertexBufferD3D9* vb = Make(level, 3);
  ASSERT_NE(vb, nullptr);
  const int k = vb->Instances();
  ASSERT_EQ(k, 33);
  ASSERT_EQ(vb->Ranges().Size(), 3 * k);
  for (int t = 0; t < k; t++) {
    const SectionRange& a = vb->Ranges()[t * 3];
    EXPECT_EQ(a.beg, 9 * t);
    EXPECT_EQ(a.end, 9 * t + 9);
    EXPECT_EQ(a.minVertex, 0);
    EXPECT_EQ(a.maxVertex, 5);
    // Only a repeated-corner triangle and bad faces: an empty range.
    const SectionRange& b = vb->Ranges()[t * 3 + 1];
    EXPECT_EQ(b.beg, b.end);
    EXPECT_EQ(b.minVertex, 2147483647);
    EXPECT_EQ(b.maxVertex, 1);
    const SectionRange& c = vb->Ranges()[t * 3 + 2];
    EXPECT_EQ(c.beg, a.beg);
    EXPECT_EQ(c.end, a.end);
  }
}

// Sections A, B, A again, then C: C's indices follow every instance copy of A and of B, and
// each range points at its own faces in the index data.
TEST_F(VertexBufferTest, SectionAfterASharedOneStartsPastEveryCopy) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  for (int i = 0; i < 5; i++) level.AddVertex(Vector3(float(i), float(i % 2), 0), Vector3(0, 0, 1), 0, 0, 0);
  FaceData& f = level.Faces();
  const int fa = f.Add({0, 1, 2});
  const int fb = f.Add({1, 2, 3});
  const int fc = f.Add({2, 3, 4});
  const int begins[4] = {fa, fb, fa, fc};
  const int ends[4] = {fb, fc, fb, f.Bytes()};
  for (int j = 0; j < 4; j++) {
    ShapeSection s;
    s.beg = begins[j];
    s.end = ends[j];
    level.Sections().Add(s);
  }
  level.SetCanBeInstanced(true);
  VertexBufferD3D9* vb = Make(level, 3);
  ASSERT_NE(vb, nullptr);
  const int k = vb->Instances();
  ASSERT_EQ(k, 33);
  ASSERT_EQ(vb->Indices()->Count(), 3 * 3 * k);
  const std::vector<uint8_t> bytes = Copy(vb->Indices()->Handle()->Get(), 2 * vb->Indices()->Count());
  ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * vb->Indices()->Count()));
  const int corners[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 1, 2}, {2, 3, 4}};
  const int expectedStart[4] = {0, 3 * k, 0, 6 * k};
  for (int j = 0; j < 4; j++) {
    for (int t = 0; t < k; t++) {
      SCOPED_TRACE(testing::Message() << "section " << j << " instance " << t);
      const SectionRange& r = vb->Ranges()[t * 4 + j];
      ASSERT_EQ(r.beg, expectedStart[j] + 3 * t);
      ASSERT_EQ(r.end, r.beg + 3);
      for (int c = 0; c < 3; c++) {
        const int index = bytes[2 * (r.beg + c)] | bytes[2 * (r.beg + c) + 1] << 8;
        EXPECT_EQ(index, corners[j][c] + 5 * t);
      }
    }
  }
}

// A level of n vertices with one fan face over them all.
void BuildLarge(Shape& level, int n, int shader) {
  for (int i = 0; i < n; i++) level.AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, 0, 0);
  level.Faces().Add({0, 1, 2});
  ShapeSection s;
  if (shader >= 0) {
    s.material = new TexMaterial("large");
    s.material->SetVertexShaderID(static_cast<VertexShaderID>(shader));
  }
  s.end = level.Faces().Bytes();
  level.Sections().Add(s);
  level.SetCanBeInstanced(true);
}

TEST_F(VertexBufferTest, InstanceBudgets) {
  ASSERT_TRUE(StartDrawing());
  struct Case {
    int n;
    int shader;
    bool staticPlacement;
    int instances;
  } cases[] = {
      {100, -1, false, 33},    {100, VSNormalMap, false, 33}, {100, VSSprite, false, 56},
      {100, VSShadowVolume, false, 56}, {4000, -1, false, 2}, {4001, -1, false, 1},
      {16000, -1, true, 2},    {16001, -1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.shader);
    Shape level;
    BuildLarge(level, c.n, c.shader);
    VertexBufferD3D9* vb = Make(level, 3, c.staticPlacement);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->Instances(), c.instances);
  }
  // No instancing allowed: a sprite level has nothing to draw with.
  Shape sprite;
  BuildLarge(sprite, 100, VSSprite);
  sprite.SetCanBeInstanced(false);
  EXPECT_EQ(Make(sprite, 3), nullptr);
  EXPECT_EQ(messages_.Logs().back(), "Error: Non instanced sprite?");
  // Dynamic buffers hold at most 4096 vertices.
  Shape dynamic, tooLarge;
  BuildLarge(dynamic, 4096, -1);
  BuildLarge(tooLarge, 4097, -1);
  VertexBufferD3D9* d = Make(dynamic, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsDynamic());
  EXPECT_EQ(Make(tooLarge, 1), nullptr);
  // A dynamic buffer is drawn from the processor copy's basic vertices (20 bytes each), so it
  // takes the basic declaration whatever its materials read; a static one the level's kind.
  Shape normalMapped;
  BuildLarge(normalMapped, 100, VSNormalMap);
  VertexBufferD3D9* moved = Make(normalMapped, 1);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Kind(), VDBasic);
  VertexBufferD3D9* still = Make(normalMapped, 3);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->Kind(), VDNormal);
}

TEST_F(VertexBufferTest, LevelsKeepTheirGeometryUntilTheEngineDrawsThem) {
  ASSERT_TRUE(StartDrawing());
  Drawing().drawsLevels = false;
  Shape level;
  Build(level, -1, false);
  level.CreateVertexBuffer(6, nullptr, 0);
  EXPECT_FALSE(level.HasVertexBuffer());
  EXPECT_NE(level.GetData(), nullptr);
  // The device engine itself draws levels: the level gets its buffer.
  Drawing().drawsLevels = true;
  EXPECT_TRUE(engine_->EngineDD9::CanDrawLevels());
  Shape drawn;
  Build(drawn, -1, false);
  drawn.CreateVertexBuffer(6, nullptr, 0);
  EXPECT_TRUE(drawn.HasVertexBuffer());
}

// The raw packed coordinates (-32767..32767) decode onto the buffer's range: scale = range / 65534,
// offset = minimum + range / 2; a new decode sends the texture-generation rows again, the same one
// does not. Every context that binds the buffer decodes it so.
TEST_F(VertexBufferTest, BindingSetsTheContextsUVDecodeAndMarksTheTextureGenerationRows) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, -1, false);
  level.Data().uv[0].SetRange(0.25f, -1.0f, 2.25f, 3.0f);
  VertexBufferD3D9* vb = Make(level, 6);
  ASSERT_NE(vb, nullptr);
  vb->minUV[0][0] = 0.25f;
  vb->maxUV[0][0] = 2.25f;
  vb->minUV[0][1] = -1.0f;
  vb->maxUV[0][1] = 3.0f;
  DrawContext& c = engine_->Context(-1);
  c.texGenDirty = 0;
  vb->BindForDrawing(-1, nullptr, level);
  EXPECT_FLOAT_EQ(c.uvDecode[0][0], 2.0f / 65534.0f);
  EXPECT_FLOAT_EQ(c.uvDecode[0][1], 4.0f / 65534.0f);
  EXPECT_FLOAT_EQ(c.uvDecode[0][2], 1.25f);
  EXPECT_FLOAT_EQ(c.uvDecode[0][3], 1.0f);
  // Raw -32767 and 32767 land on the range's ends.
  EXPECT_NEAR(-32767 * c.uvDecode[0][0] + c.uvDecode[0][2], 0.25f, 1e-5f);
  EXPECT_NEAR(32767 * c.uvDecode[0][1] + c.uvDecode[0][3], 3.0f, 1e-5f);
  EXPECT_EQ(c.texGenDirty, 1);
  c.texGenDirty = 0;
  vb->BindForDrawing(-1, nullptr, level);
  EXPECT_EQ(c.texGenDirty, 0);
  // A drawing job's context binding the buffer gets the same decode in its own context (its
  // texture-generation rows are its own), and the main context's stays as it was.
  ASSERT_GE(engine_->WorkerContextCount(), 1);
  DrawContext& job = engine_->Context(0);
  job.texGenDirty = 0;
  vb->BindForDrawing(0, nullptr, level);
  for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(job.uvDecode[0][k], c.uvDecode[0][k]) << k;
  EXPECT_EQ(job.texGenDirty, 1);
  EXPECT_EQ(c.texGenDirty, 0);
  job.commandBuffer.Clear();
}

TEST_F(VertexBufferTest, BindingSkipsWhatIsBoundAndBuildsDynamicLists) {
  ASSERT_TRUE(StartDrawing());
  Shape level;
  Build(level, -1, false);
  // One UV set of no extent: the decoding scale is 1e-6, not 0.
  level.Data().uv[0].SetRange(0.5f, 0.25f, 0.5f, 0.25f);
  VertexBufferD3D9* vb = Make(level, 6);
  ASSERT_NE(vb, nullptr);
  vb->maxUV[0][0] = vb->minUV[0][0];
  const size_t from = CallCount();
  vb->BindForDrawing(-1, nullptr, level);
  vb->BindForDrawing(-1, nullptr, level);
  const std::vector<std::string> trace = Trace(from, {"SetStreamSource", "SetIndices"});
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].rfind("SetStreamSource(0, #", 0), 0u) << trace[0];
  EXPECT_FLOAT_EQ(engine_->UVRangeConstants()[0], 1e-6f);
  EXPECT_FLOAT_EQ(engine_->UVRangeConstants()[2], vb->minUV[0][0]);
  // A dynamic buffer: the triangles of the usable faces, three vertices each.
  VertexBufferD3D9* dynamic = Make(level, 1);
  ASSERT_NE(dynamic, nullptr);
  ASSERT_TRUE(dynamic->IsDynamic());
  dynamic->BindForDrawing(-1, nullptr, level);
  ASSERT_EQ(engine_->DynamicTriangles().Size(), 9);
  EXPECT_EQ(engine_->DynamicTriangles()[4].pos[0], 1.0f);  // vertex 2 of (1, 2, 3)
  EXPECT_EQ(engine_->DynamicTriangles()[4].pos[1], 1.0f);
}

// ---- The cache

VertexBufferD3D9* Held(const Shape& level) { return static_cast<VertexBufferD3D9*>(level.GetVertexBuffer()); }

TEST_F(VertexBufferTest, CacheAgesAndEvictsTheOldestFirst) {
  ASSERT_TRUE(StartDrawing());
  Shape a, b, c;
  for (Shape* s : {&a, &b, &c}) Build(*s, -1, false);
  a.CreateVertexBuffer(6, nullptr, 0);
  ASSERT_NE(Held(a), nullptr);
  const auto& cache = engine_->VertexBufferCache();
  const size_t size = static_cast<size_t>(Held(a)->GetCachedSize());
  EXPECT_EQ(size, 5u * 20u + 2u * 9u);
  engine_->NextVertexBufferFrame();
  EXPECT_EQ(cache.GenerationCount(1), 1);
  engine_->NextVertexBufferFrame();
  EXPECT_EQ(cache.GenerationCount(2), 1);
  EXPECT_EQ(cache.MemoryControlled(), size);
  b.CreateVertexBuffer(6, nullptr, 0);
  c.CreateVertexBuffer(6, nullptr, 0);
  EXPECT_EQ(cache.MemoryControlled(), 3 * size);
  EXPECT_EQ(cache.First(), Held(a));
  // a was last used 2 frames ago.
  EXPECT_EQ(engine_->FreeOneVertexBuffer(3), 0);
  for (int i = 0; i < 3; i++) engine_->NextVertexBufferFrame();
  // The true age (5) counts, not the bucket (2).
  EXPECT_EQ(engine_->FreeOneVertexBuffer(4), static_cast<int>(size));
  EXPECT_FALSE(a.HasVertexBuffer());
  EXPECT_EQ(cache.ItemCount(), 2);
  // b is used in this frame: its shape keeps it, and c (3 frames old) goes.
  engine_->RefreshVertexBuffer(b);
  EXPECT_EQ(engine_->FreeOneVertexBuffer(1), static_cast<int>(size));
  EXPECT_FALSE(c.HasVertexBuffer());
  EXPECT_EQ(engine_->FreeOneVertexBuffer(1), 0);
  EXPECT_TRUE(b.HasVertexBuffer());
  // Memory pressure (minimum age 0) takes it anyway.
  EXPECT_EQ(engine_->FreeOneVertexBuffer(0), static_cast<int>(size));
  EXPECT_EQ(engine_->FreeOneVertexBuffer(0), 0);
  EXPECT_EQ(cache.MemoryControlled(), 0u);
  EXPECT_EQ(engine_->GetVideoMemory().allocatedVertexBytes, 0);
  EXPECT_EQ(engine_->GetVideoMemory().allocatedIndexBytes, 0);
}

TEST_F(VertexBufferTest, TrimAndReleaseAllLeaveNoBuffer) {
  ASSERT_TRUE(StartDrawing());
  Shape levels[4];
  for (Shape& s : levels) {
    Build(s, -1, false);
    s.CreateVertexBuffer(6, nullptr, 0);
  }
  EXPECT_EQ(engine_->GetVideoMemory().allocatedVertexBytes, 4 * 100);
  EXPECT_EQ(engine_->TrimVertexBuffers(400, 0), 0);
  EXPECT_EQ(engine_->TrimVertexBuffers(250, 0), 2 * 118);
  EXPECT_FALSE(levels[0].HasVertexBuffer());
  EXPECT_FALSE(levels[1].HasVertexBuffer());
  EXPECT_TRUE(levels[2].HasVertexBuffer());
  engine_->ReleaseAllVertexBuffers();
  for (Shape& s : levels) EXPECT_FALSE(s.HasVertexBuffer());
  EXPECT_TRUE(engine_->VertexBufferCache().Empty());
}

TEST_F(VertexBufferTest, OutOfVideoMemoryReleasesBuffersAndRetries) {
  ASSERT_TRUE(StartDrawing());
  Shape first, second, fresh;
  for (Shape* s : {&first, &second, &fresh}) Build(*s, -1, false);
  first.CreateVertexBuffer(6, nullptr, 0);
  second.CreateVertexBuffer(6, nullptr, 0);
  engine_->NextVertexBufferFrame();
  const int32_t freeBefore = engine_->GetVideoMemory().freeLocal;
  d3d_->InjectFailure("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 1);
  fresh.CreateVertexBuffer(6, nullptr, 0);
  ASSERT_TRUE(fresh.HasVertexBuffer());
  // Room for at least 4096 bytes was made: both older buffers went, oldest first.
  EXPECT_FALSE(first.HasVertexBuffer());
  EXPECT_FALSE(second.HasVertexBuffer());
  EXPECT_EQ(engine_->GetVideoMemory().allocatedVertexBytes, 100);
  EXPECT_EQ(engine_->GetVideoMemory().allocatedIndexBytes, 18);
  // Two buffers out, one in, a granule each for vertices and indices.
  EXPECT_EQ(engine_->GetVideoMemory().freeLocal, freeBefore + 2 * 4096);

  // Nothing left to release: the creation fails, reported, and its accounting is undone.
  Shape last;
  Build(last, -1, false);
  d3d_->InjectFailure("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 100);
  last.CreateVertexBuffer(6, nullptr, 0);
  EXPECT_FALSE(last.HasVertexBuffer());
  EXPECT_FALSE(fresh.HasVertexBuffer());
  const std::vector<std::string> reports = messages_.Reports();
  EXPECT_NE(std::find(reports.begin(), reports.end(), "Error during v-buffer creation: error 8876017c"), reports.end());
  EXPECT_EQ(engine_->GetVideoMemory().allocatedVertexBytes, 0);
  EXPECT_EQ(engine_->GetVideoMemory().allocatedIndexBytes, 0);
  d3d_->InjectFailure("CreateVertexBuffer", D3D_OK, 0);
}

TEST_F(VertexBufferTest, RefreshesWhileRecordingAreQueuedOnce) {
  ASSERT_TRUE(StartDrawing());
  DrawingEngine* engine = &Drawing();
  Shape a, b;
  Build(a, -1, false);
  Build(b, -1, false);
  a.CreateVertexBuffer(6, nullptr, 0);
  b.CreateVertexBuffer(6, nullptr, 0);
  const auto& cache = engine->VertexBufferCache();
  engine->NextVertexBufferFrame();
  engine->NextVertexBufferFrame();
  EXPECT_EQ(cache.GenerationCount(2), 2);
  engine->active = true;
  engine->RefreshVertexBuffer(a);
  engine->RefreshVertexBuffer(a);
  // Queued, not touched yet; the queue holds a reference.
  EXPECT_EQ(cache.GenerationCount(0), 0);
  EXPECT_EQ(Held(a)->queued.load(), 1);
  EXPECT_EQ(Held(a)->RefCounter(), 2);
  engine->active = false;
  engine->ProcessRefreshQueue();
  EXPECT_EQ(cache.GenerationCount(0), 1);
  EXPECT_EQ(cache.First(), Held(b));
  EXPECT_EQ(Held(a)->queued.load(), 0);
  EXPECT_EQ(Held(a)->RefCounter(), 1);
  // Once per frame: the second refresh of the frame does not move it again.
  engine->RefreshVertexBuffer(b);
  engine->RefreshVertexBuffer(a);
  EXPECT_EQ(cache.Next(Held(a)), Held(b));
  engine->NextVertexBufferFrame();
  engine->RefreshVertexBuffer(b);
  engine->RefreshVertexBuffer(a);
  EXPECT_EQ(cache.Next(Held(b)), Held(a));
  // A buffer that left the cache is added again, with a line in the report.
  engine->VertexBufferCacheRemove(Held(a));
  engine->NextVertexBufferFrame();
  engine->RefreshVertexBuffer(a);
  EXPECT_EQ(messages_.Logs().back(), "Refreshed buffer should be already in LRU");
  EXPECT_EQ(cache.ItemCount(), 2);
}

// ---- Background filling

class OrderOp : public VirtDelegate0 {
public:
  OrderOp(std::vector<int>& out, int id) : out_(out), id_(id) {}
  void operator()() override { out_.push_back(id_); }

private:
  std::vector<int>& out_;
  int id_;
};

TEST(BackgroundQueue, RunsJobsInPushOrder) {
  BackgroundQueue queue;
  std::vector<int> order;
  for (int i = 0; i < 5; i++) queue.PushOp(new OrderOp(order, i));
  EXPECT_EQ(queue.IdleMark(), 0);
  EXPECT_EQ(queue.Drain(), 5);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.IdleMark(), 1);
  // On its own thread: the fence is set once every job before it has run.
  ASSERT_TRUE(queue.StartThread());
  order.clear();
  platform::Event fence(true, false);
  for (int i = 0; i < 50; i++) queue.PushOp(new OrderOp(order, i));
  queue.PushFence(&fence);
  ASSERT_EQ(platform::Wait(fence, platform::INFINITE), platform::WaitResult::Signalled);
  std::vector<int> expected;
  for (int i = 0; i < 50; i++) expected.push_back(i);
  EXPECT_EQ(order, expected);
  queue.StopThread();
}

TEST_F(VertexBufferTest, BackgroundFillingGivesTheSameBytes) {
  // The immediate fill as the reference.
  ASSERT_TRUE(StartDrawing());
  Shape reference;
  Build(reference, VSNormalMap, true);
  VertexBufferD3D9* immediate = Make(reference, 3);
  ASSERT_NE(immediate, nullptr);
  EXPECT_TRUE(immediate->Vertices()->Handle()->IsReady());
  EXPECT_EQ(engine_->GetBackgroundQueue().Queued(), 0u);
  const int bytes = immediate->Vertices()->Count() * immediate->Vertices()->Stride();
  const std::vector<uint8_t> expected = Copy(immediate->Vertices()->Handle()->Get(), bytes);
  const std::vector<uint8_t> expectedIndices =
      Copy(immediate->Indices()->Handle()->Get(), 2 * immediate->Indices()->Count());
  held_.clear();
  engine_.reset();

  host_.microJobs = true;
  host_.fileServerThreaded = true;
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    host_.threadedRendering = mode;
    ASSERT_TRUE(StartDrawing());
    EXPECT_TRUE(engine_->IsBackgroundFillEnabled());
    EXPECT_EQ(engine_->GetBackgroundQueue().HasThread(), mode == 2);
    Shape level;
    Build(level, VSNormalMap, true);
    VertexBufferD3D9* vb = Make(level, 3);
    ASSERT_NE(vb, nullptr);
    // Mode 1 drains on the producer before the creation returns.
    if (mode == 1) {
      EXPECT_TRUE(vb->Vertices()->Handle()->IsReady());
    }
    // Get waits for the fill where it is still pending.
    EXPECT_EQ(Copy(vb->Vertices()->Handle()->Get(), bytes), expected);
    EXPECT_EQ(Copy(vb->Indices()->Handle()->Get(), 2 * vb->Indices()->Count()), expectedIndices);
    // A level dropped while its fill is queued: the fill runs and the data goes afterwards.
    Shape dropped;
    Build(dropped, -1, false);
    dropped.CreateVertexBuffer(6, nullptr, 0);
    dropped.ReleaseVertexBuffer();
    engine_->FlushBackgroundQueue();
    held_.clear();
    engine_.reset();
    EXPECT_EQ(d3d_->LiveDefaultPoolResources(), 0u);
  }
  // Bit 4 of the `exthreads=` mask decides when it is given; here it is not, so 3 processors
  // keep every fill on the calling thread.
  host_.processors = 3;
  ASSERT_TRUE(StartDrawing());
  EXPECT_FALSE(engine_->IsBackgroundFillEnabled());
}

}  // namespace
}  // namespace engdd9_testing
