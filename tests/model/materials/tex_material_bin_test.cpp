/*
 * Builds binary material records in memory or takes them from files, reads them through the bank
 * and checks the resulting materials. FourStages fills a RecordWriter, Bytes lays it out for the
 * chosen version, and ReadRecord returns the material together with the number of bytes consumed.
 * Comparing that number with the record's size shows whether the stream is left exactly at the
 * record's end. Reads need names of their own, because the bank answers a known name with the
 * material it already has. One test goes the other way and writes a loaded material out before
 * reading it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "core/io/qo_stream.hpp"
#include "core/io/serialize_bin_stream.hpp"
#include "materials_fixture.hpp"

namespace {

using material_test::MaterialTest;

// Binary material records written field by field from the record layout, independently of
// the reader: little-endian int32 and float32, NUL-terminated strings.
class RecordWriter {
public:
  // The filter is written from version 5 and texGen, the index of the generator the stage uses,
  // from version 8.
  struct Stage {
    int filter = 3;
    std::string texture;
    int texGen = 0;
  };
  // The transform is three axis vectors followed by the position, so elements 9 to 11 are the
  // offset; the default is the identity.
  struct Gen {
    int uvSource = 1;
    float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  };

  int version = 10;
  // The first colour is the emissive one and the fourth the forced diffuse. The last two are both
  // specular, and the 9s in the first copy show up if the reader keeps that one instead of the
  // second.
  float colors[6][4] = {{0.1f, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.3f, 0.3f, 0.3f, 1},
                        {0.4f, 0, 0, 0},  {9, 9, 9, 9},          {0.5f, 0.5f, 0.5f, 1}};
  float specularPower = 12;
  int ps = PSNormalMap;
  int vs = VSNormalMap;
  int mainLight = MLSky;
  int fogMode = FMFogAlpha;
  std::string surface = "wood";
  // Flag n is bit n of the first word.
  std::vector<uint32_t> flags = {1u << RFAddBlend};
  std::vector<Stage> stages;
  std::vector<Gen> gens;
  // Setting a count changes only the number written, not the stages or generators that follow,
  // which makes a record that contradicts itself.
  int stageCount = -1;  // written as stages.size() unless set
  int genCount = -1;
  Stage stageTI;

  // Writes the fields in the order they are read; the version decides which of them are present.
  std::string Bytes() const {
    std::string out;
    Int(out, version);
    for (const auto& c : colors) {
      for (float x : c) Float(out, x);
    }
    Float(out, specularPower);
    Int(out, ps);
    Int(out, vs);
    Int(out, mainLight);
    Int(out, fogMode);
    // Version 3 alone has an extra byte here. A reader that did not skip it would take the later
    // fields one byte off.
    if (version == 3) out.push_back('\x7f');
    if (version >= 6) Str(out, surface);
    if (version >= 4) {
      Int(out, static_cast<int>(flags.size()));
      for (uint32_t w : flags) Int(out, static_cast<int>(w));
    }
    const int s = stageCount >= 0 ? stageCount : static_cast<int>(stages.size());
    const int g = genCount >= 0 ? genCount : static_cast<int>(gens.size());
    // Below version 7 no count is stored, so the reader has to know the number of stages from the
    // version.
    if (version >= 7) Int(out, s);
    if (version >= 8) Int(out, g);
    // From version 9 the stages and generators are separate blocks and their numbers may differ.
    // Older versions store pairs, generator first, so gens must be at least as long as stages.
    if (version >= 9) {
      for (const Stage& st : stages) WriteStage(out, st);
      for (const Gen& gen : gens) WriteGen(out, gen);
    } else {
      // Versions 0 and 1 leave out index 0, so of four stages only 1 to 3 are written.
      for (size_t i = version < 2 ? 1 : 0; i < stages.size(); i++) {
        WriteGen(out, gens[i]);
        WriteStage(out, stages[i]);
      }
    }
    if (version >= 10) WriteStage(out, stageTI);
    return out;
  }

private:
  static void Int(std::string& out, int v) {
    // Shifting an unsigned value gives the same bytes on any host, lowest first: 10 becomes 0A 00
    // 00 00.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>(u >> (8 * i)));
  }
  static void Float(std::string& out, float f) {
    int v;
    // Copies the bits of the float; a cast would convert the value and lose the fraction.
    std::memcpy(&v, &f, 4);
    Int(out, v);
  }
  static void Str(std::string& out, const std::string& s) {
    out += s;
    // The terminator is written for an empty string too, so a stage without a texture still takes
    // one byte here.
    out.push_back('\0');
  }
  void WriteStage(std::string& out, const Stage& st) const {
    if (version >= 5) Int(out, st.filter);
    Str(out, st.texture);
    if (version >= 8) Int(out, st.texGen);
  }
  static void WriteGen(std::string& out, const Gen& g) {
    Int(out, g.uvSource);
    for (float x : g.transform) Float(out, x);
  }
};

// Four stages with textures and generators, stage i reading generator i.
RecordWriter FourStages(int version) {
  RecordWriter w;
  w.version = version;
  for (int i = 0; i < 4; i++) {
    RecordWriter::Stage st;
    // Differs from TFAnizotropic, which a stage gets when its record stores no filter, so the
    // tests can tell a stored filter from the default.
    st.filter = TFLinear;
    // Written with a capital and expected back as "tex0.paa", so the reader's change to lower case
    // is covered too.
    st.texture = "Tex" + std::to_string(i) + ".paa";
    st.texGen = i;
    w.stages.push_back(st);
    RecordWriter::Gen g;
    g.uvSource = i == 2 ? UVPos : UVTex;
    g.transform[9] = static_cast<float>(i);  // pos x tells the generators apart
    w.gens.push_back(g);
  }
  // Set for every version, but Bytes writes it only from version 10.
  w.stageTI.texture = "ti.paa";
  return w;
}

struct Read {
  Ref<TexMaterial> material;
  int64_t consumed = 0;
  int64_t size = 0;
};

// Reads one record from memory. The name must be new to the bank if the bytes are to be
// interpreted, and consumed is the stream position afterwards.
Read ReadRecord(const std::string& name, const std::string& bytes) {
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  SerializeBinStream stream(&in);
  Read r;
  r.material = GTexMaterialBank().NewFromBin(name.c_str(), stream);
  r.consumed = stream.TellG();
  r.size = static_cast<int64_t>(bytes.size());
  return r;
}

TEST_F(MaterialTest, RecordVersionsReadTheirFields) {
  struct Case {
    int version;
    bool filters;   // stored from version 5
    bool flags;     // from version 4
    bool surface;   // from version 6
    bool stage0;    // index 0 stored from version 2
  };
  const Case cases[] = {{0, false, false, false, false},  // below 2: the oldest layout
                        {1, false, false, false, false},
                        {2, false, false, false, true},
                        {7, true, true, true, true},
                        {9, true, true, true, true},
                        {10, true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    const RecordWriter w = FourStages(c.version);
    const Read r = ReadRecord("record_v" + std::to_string(c.version), w.Bytes());
    TexMaterial& m = *r.material;
    // Nothing may be left over or read beyond the end, since another record could follow in the
    // same stream.
    EXPECT_EQ(r.consumed, r.size);
    EXPECT_EQ(m.GetEmissive().r, 0.1f);
    EXPECT_EQ(m.GetForcedDiffuse().r, 0.4f);
    EXPECT_EQ(m.GetSpecular().r, 0.5f);  // the second copy
    EXPECT_EQ(m.GetSpecularPower(), 12);
    EXPECT_EQ(m.GetPixelShaderID(), PSNormalMap);
    EXPECT_EQ(m.GetVertexShaderID(), VSNormalMap);
    EXPECT_EQ(m.GetMainLight(), MLSky);
    EXPECT_EQ(m.GetFogMode(), FMFogAlpha);
    EXPECT_EQ(m.HasRenderFlag(RFAddBlend), c.flags);
    EXPECT_EQ(m.GetSurfaceInfo() != nullptr, c.surface);
    EXPECT_EQ(m.SourceTime(), TexMaterial::kNeverReload);
    EXPECT_EQ(m.LoadState(), TexMaterial::kLoaded);
    EXPECT_EQ(m.LastStage(), 3);
    // Four even for versions 0 and 1, which store three: index 0 then keeps its default generator.
    EXPECT_EQ(m.NTexGens(), 4);
    for (int i = 0; i < 4; i++) {
      const bool stored = i > 0 || c.stage0;
      Texture* t = m.GetStageTexture(i);
      EXPECT_EQ(t ? std::string(t->GetName().CStr()) : "-", stored ? "tex" + std::to_string(i) + ".paa" : "-");
      EXPECT_EQ(m.GetStage(i).filter, c.filters ? TFLinear : TFAnizotropic) << i;
      // Versions below 8 store no texGen, and there stage i must use generator i.
      EXPECT_EQ(m.GetStage(i).texGen, i);
      EXPECT_EQ(m.GetTexGen(i).uvTransform.Element(9), stored ? static_cast<float>(i) : 0.0f) << i;
    }
    EXPECT_EQ(m.GetTexGen(2).uvSource, UVPos);
    EXPECT_EQ(m.GetTexGen(0).uvSource, UVTex);
    // The first stage after the stored ones stays empty.
    EXPECT_TRUE(m.GetStage(4).IsEmptyAt(4));
    EXPECT_EQ(m.GetTexGen(5).uvSource, UVTex);  // generators after the stored ones
    EXPECT_EQ(m.GetStageTI().tex != nullptr, c.version >= 10);
  }
}

TEST_F(MaterialTest, RefusedRecordsFallBackToTheName) {
  // 8 is refused although 7 and 9 are read; 11 is the first number above the current version.
  for (int version : {8, 11}) {
    // Without this the messages of the first round could satisfy the checks of the second.
    log_.Clear();
    const std::string name = (dir_.Path() / ("refused_v" + std::to_string(version) + ".kvmat")).string();
    const Read r = ReadRecord(name, FourStages(version).Bytes());
    EXPECT_EQ(r.consumed, 4) << version;  // nothing after the version is read
    EXPECT_TRUE(log_.AnyContains("Cannot load material " + name + " - bad version " + std::to_string(version) +
                                 " (10 expected)"));
    // Defined by its name instead: the file does not exist.
    EXPECT_TRUE(log_.AnyContains("Cannot load material file " + name));
    // With neither a record nor a file to define it, the material keeps the normal shader.
    EXPECT_EQ(r.material->GetPixelShaderID(), PSNormal);
  }
}

TEST_F(MaterialTest, RecordCountsOutsideTheFormatAreRefused) {
  struct Case {
    const char* what;
    RecordWriter writer;
  };
  RecordWriter manyStages = FourStages(10);
  // One more than the fifteen stages a material has; the record itself still holds four.
  manyStages.stageCount = 16;
  RecordWriter manyGens = FourStages(9);
  // Generators are numbered 0 to 7, so nine is the first count that does not fit.
  manyGens.genCount = 9;
  const Case cases[] = {{"stages", manyStages}, {"generators", manyGens}};
  for (const Case& c : cases) {
    log_.Clear();
    const Read r = ReadRecord(std::string("count_") + c.what, c.writer.Bytes());
    EXPECT_TRUE(log_.AnyContains("bad stage count")) << c.what;
    // A refused record still yields a material, so callers get an object and not null.
    EXPECT_NE(r.material, nullptr);
  }
  // A render-flag count the data cannot hold.
  std::string bytes = FourStages(10).Bytes();
  // Version 4, six colours 96, specular power 4, four integers 16 and "wood" with its terminator
  // 5: the flag count starts at byte 125.
  const size_t countAt = 4 + 6 * 16 + 4 + 16 + std::strlen("wood") + 1;
  // This is the highest byte of the count, so 1 turns into 0x10000001, far more words than the
  // record has bytes for.
  bytes[countAt + 3] = 0x10;
  log_.Clear();
  ReadRecord("count_flags", bytes);
  EXPECT_TRUE(log_.AnyContains("bad render flag count"));

  // More than one flag word: the first counts, the rest are passed over.
  RecordWriter twoWords = FourStages(10);
  // The second word has every bit set, so merging it into the first would change the flags. It
  // must still be consumed, or the stage count would be read from it.
  twoWords.flags = {1u << RFNoZWrite, 0xFFFFFFFFu};
  const Read r = ReadRecord("two_words", twoWords.Bytes());
  EXPECT_EQ(r.consumed, r.size);
  EXPECT_EQ(r.material->GetRenderFlags(), 1u << RFNoZWrite);

  // A texGen outside 0 to 7 is clamped; a filter outside 0 to 7 becomes Anizotropic.
  RecordWriter odd = FourStages(10);
  odd.stages[1].texGen = 40;
  odd.stages[2].filter = 99;
  const Read o = ReadRecord("odd_fields", odd.Bytes());
  EXPECT_EQ(o.material->GetStage(1).texGen, 7);
  EXPECT_EQ(o.material->GetStage(2).filter, TFAnizotropic);

  // A record cut short.
  const std::string whole = FourStages(10).Bytes();
  log_.Clear();
  // The last stage takes 4 + 7 + 4 = 15 bytes, so the cut removes all of it and the final 5 bytes
  // of the last generator.
  ReadRecord("cut_short", whole.substr(0, whole.size() - 20));
  EXPECT_TRUE(log_.AnyContains("cut short"));
}

TEST_F(MaterialTest, KnownNamesSkipTheirRecord) {
  const RecordWriter w = FourStages(10);
  const Read first = ReadRecord("shared_record", w.Bytes());
  RecordWriter other = FourStages(10);
  // A different shader shows which of the two records defined the material.
  other.ps = PSDetail;
  const Read second = ReadRecord("shared_record", other.Bytes());
  EXPECT_EQ(second.material, first.material);
  // The skipped record must still be passed over in full, so that whatever follows it in the
  // stream is read from the right place.
  EXPECT_EQ(second.consumed, second.size);
  EXPECT_EQ(first.material->GetPixelShaderID(), PSNormalMap);
}

TEST_F(MaterialTest, WrittenRecordsReadBackTheSame) {
  // Stage 1 is left out on purpose of the check: the gap has to survive as an empty stage between
  // two filled ones.
  Ref<TexMaterial> source = LoadFile("roundtrip.kvmat", R"(
emmisive[] = {0.1, 0.2, 0.3, 1}; diffuse[] = {0.5, 0.25, 1, 1}; specular[] = {0.75, 0.5, 0.25, 1};
specularPower = 33; pixelShaderID = "Super"; vertexShaderID = "Super"; fogMode = "None";
renderFlags[] = {"AlphaTest64", "Road"}; surfaceInfo = "mud"; nextPass = "#after";
class texGen0 { uvSource = "tex"; };
class texGen1 { uvSource = "worldPos"; class uvTransform { aside[] = {0.5, 0, 0}; up[] = {0, 0, 0.5}; dir[] = {0, 0.5, 0}; pos[] = {1, 2, 3}; }; };
class stage0 { texture = "co.paa"; };
class stage2 { texture = "nohq.paa"; texGen = 1; filter = "Point"; };
class stageTI { texture = "ti.paa"; };
)");
  QOStrStream out;
  SerializeBinStream writer(&out);
  ASSERT_TRUE(source->SerializeBin(writer));
  // The length is given explicitly because the record contains zero bytes, at which a plain C
  // string would end.
  const std::string bytes(out.str(), out.pcount());

  // The fields where the layout puts them.
  int32_t version;
  std::memcpy(&version, bytes.data(), 4);
  EXPECT_EQ(version, 10);
  // The fifth and sixth colours, compared byte for byte.
  EXPECT_EQ(std::memcmp(bytes.data() + 4 + 4 * 16, bytes.data() + 4 + 5 * 16, 16), 0);  // specular twice
  const size_t afterSurface = 4 + 6 * 16 + 4 + 16 + std::strlen("mud") + 1;
  // The four integers after the surface name are the flag count, the one flag word, the stage
  // count and the generator count. With a second flag word the last two would sit further on.
  int32_t counts[4];
  std::memcpy(counts, bytes.data() + afterSurface, 16);
  EXPECT_EQ(counts[0], 1);  // one flag word
  EXPECT_EQ(counts[2], source->LastStage() + 1);
  EXPECT_EQ(counts[3], source->NTexGens());

  // Read under another name; under its own the bank would return the source and the comparison
  // would prove nothing.
  const Read back = ReadRecord("roundtrip_copy", bytes);
  EXPECT_EQ(back.consumed, back.size);
  TexMaterial& m = *back.material;
  EXPECT_EQ(m.GetEmissive(), source->GetEmissive());
  EXPECT_EQ(m.GetDiffuse(), source->GetDiffuse());
  EXPECT_EQ(m.GetSpecular(), source->GetSpecular());
  EXPECT_EQ(m.GetSpecularPower(), 33);
  EXPECT_EQ(m.GetPixelShaderID(), PSSuper);
  EXPECT_EQ(m.GetVertexShaderID(), VSSuper);
  EXPECT_EQ(m.GetFogMode(), FMNone);
  EXPECT_EQ(m.GetRenderFlags(), source->GetRenderFlags());
  EXPECT_EQ(m.GetSurfaceInfo(), source->GetSurfaceInfo());
  EXPECT_EQ(m.LastStage(), 2);
  EXPECT_EQ(m.NTexGens(), 2);
  // Goes through all the stages, so the empty ones must match as well as the filled ones.
  for (int i = 0; i < TexMaterial::kNStages; i++) {
    EXPECT_EQ(m.GetStage(i).tex, source->GetStage(i).tex) << i;
    EXPECT_EQ(m.GetStage(i).filter, source->GetStage(i).filter) << i;
    EXPECT_EQ(m.GetStage(i).texGen, source->GetStage(i).texGen) << i;
  }
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(m.GetTexGen(i).uvSource, source->GetTexGen(i).uvSource);
    EXPECT_EQ(m.GetTexGen(i).uvTransform, source->GetTexGen(i).uvTransform);
  }
  EXPECT_EQ(m.GetStageTI().tex, source->GetStageTI().tex);
  EXPECT_EQ(m.SourceTime(), TexMaterial::kNeverReload);
  EXPECT_NE(source->GetNextPass(), nullptr);
  EXPECT_EQ(m.GetNextPass(), nullptr);  // not part of the record
}

}  // namespace

namespace {

using material_test::MaterialTest;

// The records that tests/model/materials/records/write_records.py writes from the layout.
std::string Fixture(const std::string& name) {
  // Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that
  // cannot be opened gives an empty string, which the caller has to check.
  std::ifstream in(std::string(MATERIAL_RECORDS_DIR) + "/" + name + ".bin", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives "-" for a stage without a texture, so empty stages can be compared as text like the
// others.
std::string TextureOf(TexMaterial& m, int stage) {
  Texture* t = m.GetStageTexture(stage);
  return t ? t->GetName().CStr() : "-";
}

TEST_F(MaterialTest, WrittenRecordFixturesRead) {
  struct Case {
    const char* file;
    bool stage0;   // index 0 stored from version 2
    bool filters;  // from version 5
    bool flags;    // from version 4
    bool surface;  // from version 6
  };
  // The same expectations as for the records built in memory, plus version 3 with its extra byte.
  const Case cases[] = {{"v1", false, false, false, false}, {"v2", true, false, false, false},
                        {"v3", true, false, false, false},  {"v7", true, true, true, true},
                        {"v9", true, true, true, true},     {"v10", true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = Fixture(c.file);
    // Stops here when the file is missing, before an empty record is handed to the reader.
    ASSERT_FALSE(bytes.empty());
    const Read r = ReadRecord(std::string("fixture_") + c.file, bytes);
    TexMaterial& m = *r.material;
    EXPECT_EQ(r.consumed, r.size);
    EXPECT_EQ(m.GetSpecular(), Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(m.GetPixelShaderID(), PSNormalMap);
    EXPECT_EQ(m.GetFogMode(), FMFogAlpha);
    EXPECT_EQ(m.HasRenderFlag(RFAddBlend), c.flags);
    EXPECT_EQ(m.GetSurfaceInfo() != nullptr, c.surface);
    EXPECT_EQ(m.LastStage(), 3);
    for (int i = 0; i < 4; i++) {
      const bool stored = i > 0 || c.stage0;
      EXPECT_EQ(TextureOf(m, i), stored ? "tex" + std::to_string(i) + ".paa" : "-");
      EXPECT_EQ(m.GetStage(i).filter, c.filters ? TFLinear : TFAnizotropic) << i;
    }
    EXPECT_EQ(m.GetTexGen(2).uvSource, UVPos);
  }

  const Read refused = ReadRecord("fixture_v8", Fixture("v8"));
  // Only the four bytes of the version are read before the refusal.
  EXPECT_EQ(refused.consumed, 4);
  EXPECT_TRUE(log_.AnyContains("bad version 8 (10 expected)"));
}

TEST_F(MaterialTest, TerrainRecordsGetTheirLayerMasks) {
  // TerrainX, stages 0 to 10 stored, textures on 4 and 8: the layers counted are i < (10 - 2) / 2.
  const Read x = ReadRecord("fixture_terrainx", Fixture("terrainx"));
  EXPECT_EQ(x.material->LastStage(), 10);
  // Four layers are looked at, and the textures on stages 4 and 8 set bits 0 and 2. That matches
  // two stages per layer, counted from stage 4.
  EXPECT_EQ(x.material->GetTerrainLayerMask(), 0b101);
  EXPECT_EQ(x.material->GetPixelShaderID(), PSTerrainX);

  // Terrain5 in the source layout moves into the compact one.
  const Read five = ReadRecord("fixture_terrain5", Fixture("terrain"));
  TexMaterial& m = *five.material;
  // One entry per stage, with "-" for an empty one. Stages 0 to 4 keep their textures, while
  // s6.paa and s7.paa end up one stage higher, on 7 and 8.
  const char* expected[] = {"s0.paa", "s1.paa", "s2.paa", "s3.paa", "s4.paa", "-", "-", "s6.paa",
                            "s7.paa", "-",      "-",      "-",      "-",      "-", "-"};
  for (int i = 0; i < TexMaterial::kNStages; i++) EXPECT_EQ(TextureOf(m, i), expected[i]) << "stage " << i;
  EXPECT_EQ(m.GetTerrainLayerMask(), 5);
  // The last stage is 14 although the last texture is on 8, so it cannot be used to find where the
  // textures end.
  EXPECT_EQ(m.LastStage(), 14);
  // The shader changes along with the layout, so the material is from then on a TerrainX one.
  EXPECT_EQ(m.GetPixelShaderID(), PSTerrainX);
}

}  // namespace
