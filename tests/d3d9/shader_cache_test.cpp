// The shader sources, the one compile entry and the shader cache files: fixture sources of
// our own in the test's folder, caches read and written in its "bin" folder (the test's
// working folder), and fixture caches written from the format's description.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/startup_options.hpp"
#include "d3d9/shader_cache.hpp"
#include "d3d9/shader_sources.hpp"
#include "shader_cache_writer.hpp"
#include "shader_fixture_sources.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a predefined macro, while Clang answers through
// __has_feature. Either way the allocation test at the end of the file is compiled in; without it
// that test skips itself.
#define SHADER_CACHE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature call sits in an #if of its own, because a preprocessor that lacks it could not
// parse the call even behind a false defined().
#define SHADER_CACHE_TEST_ASAN 1
#endif
#endif

#ifdef SHADER_CACHE_TEST_ASAN
// The address sanitizer's allocation hooks: the test sees how large a block the reader asks for.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;
using namespace shader_cache_testing;

// Copies by the buffer's size, since shader code holds zero bytes that would end a C string. A
// failed compile gives an empty string, so lists of codes can be compared with one EXPECT_EQ.
std::string CodeOf(const CompiledShader& c) {
  if (!c.code) return std::string();
  return std::string(static_cast<const char*>(c.code->GetBufferPointer()), c.code->GetBufferSize());
}

// Reads up to the terminating zero, unlike CodeOf, so it suits message text only. No error buffer
// gives an empty string.
std::string ErrorsOf(const CompiledShader& c) {
  if (!c.errors) return std::string();
  return std::string(static_cast<const char*>(c.errors->GetBufferPointer()));
}

// Gives each test its own renderer folder with fixture sources and makes the temporary folder the
// working folder. A typical test opens the cache with Generate or Trusted, runs RunPixelGroup
// against the global TheShaderCache, then closes the cache before reading the file's bytes back.
class ShaderFiles : public ::testing::Test {
protected:
  void SetUp() override {
    previousFolder_ = fs::current_path();
    // The caches are opened with the relative folder "bin\", so the working folder decides where
    // they land.
    fs::current_path(dir_.Path());
    recorded_ = (dir_.Path() / "renderer" / "engdd9.cpp").string();
    WriteFixtureSources(dir_.Path() / "renderer" / "ShaderSources_3_0");
    InitShaderSourcePaths(recorded_.c_str());
  }
  void TearDown() override {
    // The cache, the startup option and the source paths are global, so they are put back here
    // even when an ASSERT left the test early. Some tests rely on this to close the cache they
    // leave open.
    CloseShaderCache();
    GStartupOptions.DisableShaderGeneration = false;
    InitShaderSourcePaths();
    fs::current_path(previousFolder_);
  }
  fs::path Source(const std::string& name) const { return dir_.Path() / "renderer" / "ShaderSources_3_0" / name; }
  std::string Cache(const std::string& name) const { return dir_.ReadFile("bin/" + name + ".shdc"); }

  // The pixel group's requests, in their fixed order: each answered or compiled.
  std::vector<std::string> RunPixelGroup(std::vector<gpu::Result>* results = nullptr) {
    // Holds one entry for each request, an empty one for a failed compile, so codes, results and
    // PixelRequests() share their indices. The order matters too: the cache is replayed record by
    // record, and a request out of turn ends the replay.
    std::vector<std::string> codes;
    for (const FixtureRequest& r : PixelRequests()) {
      ShaderDefines defines;
      // With false the list is left without its closing null pair, so the request's own define can
      // still go in. The pair is then added by hand and must come last.
      AddShaderModelDefines(defines, false);
      if (r.define) defines.Add(gpu::D3DXMACRO{r.define, "1"});
      defines.Add(gpu::D3DXMACRO{nullptr, nullptr});
      QOStrStreamDataPrefixedLine source(RStringCT(ShaderSourceFolder(), r.file));
      CompiledShader out;
      const gpu::Result result =
          CompileShaderCached(source, defines.Data(), &include_, r.entry, "ps_3_0", 0, out);
      if (results) results->push_back(result);
      codes.push_back(CodeOf(out));
    }
    return codes;
  }
  // Passing true compares the source files with the sizes and checksums in the cache header and
  // starts a new cache on a difference. Trusted passes false and takes a cache with a valid header
  // as it is.
  void Generate() {
    OpenShaderCache(PixelShaderDependencies, RStringCT("PSShaders_Def"), RStringCT("bin\\"), true);
  }
  void Trusted() { OpenShaderCache(PixelShaderDependencies, RStringCT("PSShaders_Def"), RStringCT("bin\\"), false); }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions messages_;
  HLSLInclude include_;
  std::string recorded_;
  fs::path previousFolder_;
};

TEST(ShaderSourceFolder, IsTheRecordedFolderWithTheSourcesFolderAppended) {
  test_support::RecordingFrameFunctions messages;
  const struct {
    const char* recorded;
    const char* folder;
  } cases[] = {
      {"C:\\work\\lib\\d3d9\\engdd9.cpp", "C:\\work\\lib\\d3d9\\ShaderSources_3_0\\"},
      {"/src/lib/d3d9/engdd9.cpp", "/src/lib/d3d9/ShaderSources_3_0\\"},
      {"X:engdd9.cpp", "X:ShaderSources_3_0\\"},
      {"engdd9.cpp", ".\\ShaderSources_3_0\\"},
  };
  // The folder is everything up to the last slash, backslash or drive colon, and the appended name
  // ends in a backslash whichever separator came before. "X:engdd9.cpp" therefore gives
  // "X:ShaderSources_3_0\", and a bare file name falls back to ".\".
  for (const auto& c : cases) {
    InitShaderSourcePaths(c.recorded);
    EXPECT_STREQ(ShaderSourceFolder(), c.folder) << c.recorded;
    EXPECT_EQ(std::string(PSFile.CStr()), std::string(c.folder) + "PS.hlsl");
  }
  // Exactly one message over the four cases: only the name without any folder is logged.
  EXPECT_EQ(messages.Logs(), std::vector<std::string>{"Unexpected file path"});
  // The groups' lists in header order.
  auto names = [](const ShaderDependencyList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Size(); ++i) out.push_back(fs::path(list[i].CStr()).filename().string());
    return out;
  };
  // The dependency lists are filled from the same call, so their entries must carry the new folder
  // as prefix.
  InitShaderSourcePaths("/r/engdd9.cpp");
  for (int i = 0; i < VertexShaderDependencies.Size(); ++i)
    EXPECT_EQ(std::string(VertexShaderDependencies[i].CStr()).rfind("/r/ShaderSources_3_0\\", 0), 0u);
  EXPECT_EQ(names(PostProcessShaderDependencies).size(), 5u);
  EXPECT_EQ(names(PixelShaderDependencies).size(), 9u);
  EXPECT_EQ(names(VertexShaderDependencies).size(), 12u);
  EXPECT_EQ(std::string(PostProcessShaderDependencies[0].CStr()), "/r/ShaderSources_3_0\\FPShaders.hlsl");
  EXPECT_EQ(std::string(PixelShaderDependencies[2].CStr()), "/r/ShaderSources_3_0\\PSBasic.hlsl");
  EXPECT_EQ(std::string(VertexShaderDependencies[7].CStr()), "/r/ShaderSources_3_0\\VSTerrainGrass.hlsl");
  EXPECT_EQ(std::string(VertexShaderDependencies[11].CStr()), "/r/ShaderSources_3_0\\common.h");

  // The build's own record: the renderer's folder, whose "ShaderSources_3_0" is the repository's
  // shaders folder.
  InitShaderSourcePaths();
  std::string folder = ShaderSourceFolder();
  const std::string tail = "/lib/d3d9/ShaderSources_3_0\\";
  ASSERT_GT(folder.size(), tail.size());
  EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail);
  EXPECT_EQ(folder[0], '/');
  // Drops the trailing backslash, which on a POSIX system is an ordinary character and would be
  // taken as part of the link's name.
  folder.pop_back();
  std::error_code error;
  // read_symlink returns the text stored in the link, not the resolved folder. With the error
  // argument a failure gives an empty path, so the check fails instead of throwing.
  EXPECT_EQ(fs::read_symlink(folder, error), "../../shaders");
  EXPECT_TRUE(fs::exists(fs::path(folder).parent_path() / "engdd9.cpp"));
}

TEST_F(ShaderFiles, IncludesResolveInTheFolderOrItsParentAndAMissingOneIsReported) {
  dir_.WriteFile("renderer/parent.h", "#define FROM_PARENT 1\n");
  const void* data = nullptr;
  uint32_t bytes = 0;
  ASSERT_EQ(include_.Open(0, "..\\parent.h", nullptr, &data, &bytes), gpu::S_OK);
  // The bytes are compared before Close, which gives the buffer back; the pointer must not be used
  // afterwards.
  EXPECT_EQ(std::string(static_cast<const char*>(data), bytes), "#define FROM_PARENT 1\n");
  EXPECT_EQ(include_.Close(data), gpu::S_OK);
  ASSERT_EQ(include_.Open(0, "common.h", nullptr, &data, &bytes), gpu::S_OK);
  EXPECT_EQ(std::string(static_cast<const char*>(data), bytes), FixtureSources().at("common.h"));
  include_.Close(data);

  EXPECT_EQ(include_.Open(0, "absent.h", nullptr, &data, &bytes), gpu::D3DXERR_INVALIDDATA);
  EXPECT_TRUE(messages_.AnyContains("Cannot open HLSL include " + std::string(ShaderSourceFolder()) + "absent.h"));
}

TEST_F(ShaderFiles, SourceTextStartsWithItsLineDirectiveAndAMissingFileCompilesToTheCompilersMessage) {
  QOStrStreamDataPrefixedLine source(PSFile);
  uint32_t length = 0;
  const char* text = source.GetData(length);
  const std::string expected = std::string("#line 1 \"") + PSFile.CStr() + "\"\r\n" + FixtureSources().at("PS.hlsl");
  EXPECT_EQ(std::string(text, length), expected);
  EXPECT_EQ(source.GetData(length), text);  // built once

  QOStrStreamDataPrefixedLine missing(RStringCT(ShaderSourceFolder(), "Absent.hlsl"));
  text = missing.GetData(length);
  // For a missing file the text is the directive alone. The compiler then finds no PSWhite in it,
  // which is why the compile below fails with a message rather than at loading.
  EXPECT_EQ(std::string(text, length), std::string("#line 1 \"") + ShaderSourceFolder() + "Absent.hlsl\"\r\n");
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  // Three macros and the null pair that ends the list, which is added here because the second
  // argument is true.
  ASSERT_EQ(defines.Size(), 4);
  EXPECT_STREQ(defines[0].Name, "SHADER_MODEL");
  EXPECT_STREQ(defines[0].Definition, "0x300");
  EXPECT_STREQ(defines[1].Name, "SHADER_MODEL_NAME");
  EXPECT_STREQ(defines[1].Definition, "_3_0");
  EXPECT_STREQ(defines[2].Name, "_SM_3_0");
  EXPECT_STREQ(defines[2].Definition, "1");
  EXPECT_EQ(defines[3].Name, nullptr);
  EXPECT_EQ(defines[3].Definition, nullptr);
  CompiledShader out;
  EXPECT_TRUE(gpu::Failed(CompileShaderCached(missing, defines.Data(), &include_, "PSWhite", "ps_3_0", 0, out)));
  EXPECT_FALSE(out.code);
  EXPECT_NE(ErrorsOf(out), "");
}

TEST_F(ShaderFiles, DefinesAndIncludesReachTheCompiler) {
  const std::vector<std::string> codes = RunPixelGroup();
  ASSERT_EQ(codes.size(), PixelRequests().size());
  // A failed compile would show as an empty string, so the lower bound also proves that every
  // request succeeded.
  for (const std::string& code : codes) EXPECT_GE(code.size(), 20u);
  // The same entry with and without its define differ.
  EXPECT_NE(codes[0], codes[1]);

  // An include of the folder's parent, as a source writes it.
  dir_.WriteFile("renderer/parent.h", "#define PARENT_RED 0.25\n");
  dir_.WriteFile("renderer/ShaderSources_3_0/Parent.hlsl",
                 "#include \"..\\parent.h\"\nfloat4 PSParent() : COLOR0 { return float4(PARENT_RED, 0, 0, 1); }\n");
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  QOStrStreamDataPrefixedLine source(RStringCT(ShaderSourceFolder(), "Parent.hlsl"));
  CompiledShader out;
  EXPECT_EQ(CompileShaderCached(source, defines.Data(), &include_, "PSParent", "ps_3_0", 0, out), gpu::S_OK)
      << ErrorsOf(out);
}

// Counts the compiles of a source through its include.
class CountingInclude : public HLSLInclude {
public:
  // The broken source has one #include, so each compile attempt opens exactly one file and this
  // number equals the number of attempts.
  int opens = 0;
  gpu::Result Open(uint32_t type, const char* name, const void* parent, const void** data, uint32_t* bytes) override {
    ++opens;
    return HLSLInclude::Open(type, name, parent, data, bytes);
  }
};

TEST_F(ShaderFiles, AFailedCompileIsRetriedWithoutSkippedOptimisationOnly) {
  dir_.WriteFile("renderer/ShaderSources_3_0/Broken.hlsl", "#include \"common.h\"\nfloat4 PSBroken() : COLOR0 { return undefinedName; }\n");
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  for (uint32_t flags : {0u, gpu::D3DXSHADER_PARTIALPRECISION, gpu::D3DXSHADER_SKIPOPTIMIZATION}) {
    CountingInclude counting;
    QOStrStreamDataPrefixedLine source(RStringCT(ShaderSourceFolder(), "Broken.hlsl"));
    CompiledShader out;
    EXPECT_TRUE(gpu::Failed(CompileShaderCached(source, defines.Data(), &counting, "PSBroken", "ps_3_0", flags, out)));
    // Every attempt fails on the undefined name. Only the flag that skips optimisation earns a
    // second attempt, giving 2 opens; flags of 0 and partial precision give 1.
    EXPECT_EQ(counting.opens, flags == gpu::D3DXSHADER_SKIPOPTIMIZATION ? 2 : 1) << flags;
    EXPECT_FALSE(out.code);
    EXPECT_NE(ErrorsOf(out), "");
  }
}

TEST_F(ShaderFiles, GenerateWritesTheHeaderAndRecordsAndASecondRunReplaysThemByteIdentical) {
  Generate();
  ASSERT_NE(TheShaderCache, nullptr);
  EXPECT_FALSE(TheShaderCache->IsReading());
  const std::vector<std::string> compiled = RunPixelGroup();
  CloseShaderCache();

  // The file as the format describes it.
  std::vector<std::pair<int32_t, uint32_t>> measured;
  // The order must be that of PixelShaderDependencies, since the header stores the pairs by
  // position and without names.
  for (const char* name : {"PS.hlsl", "PS.h", "PSBasic.hlsl", "PSBasicSSSM.hlsl", "PSSR_Default.hlsl",
                           "PSSR_nVidia.hlsl", "PSThermal.hlsl", "psvs.h", "common.h"}) {
    const std::string text = FixtureSources().at(name);
    measured.emplace_back(int32_t(text.size()), Crc32Bzip2(text));
  }
  std::string expected = CacheHeader(9, measured);
  // The fixed part is 23 bytes before the pairs and 16 after them. Each source adds 8 bytes, a
  // size and a checksum, so nine sources make 39 + 72 = 111 bytes.
  EXPECT_EQ(expected.size(), 39u + 8 * 9);
  for (size_t i = 0; i < PixelRequests().size(); ++i)
    expected += CacheRecord(PixelRequests()[i].entry, "ps_3_0", compiled[i]);
  const std::string first = Cache("PSShaders_Def");
  EXPECT_EQ(first, expected);

  // Unchanged sources: replayed.
  Generate();
  ASSERT_NE(TheShaderCache, nullptr);
  EXPECT_TRUE(TheShaderCache->IsReading());
  EXPECT_EQ(RunPixelGroup(), compiled);
  // A key that did not match would have closed the cache, so its still being open shows that all
  // requests were replayed.
  EXPECT_NE(TheShaderCache, nullptr);
  CloseShaderCache();
  EXPECT_EQ(Cache("PSShaders_Def"), first);

  // A player's machine: no sources, the cache trusted and replayed without compiling.
  fs::remove_all(dir_.Path() / "renderer");
  Trusted();
  ASSERT_NE(TheShaderCache, nullptr);
  std::vector<gpu::Result> results;
  EXPECT_EQ(RunPixelGroup(&results), compiled);
  for (gpu::Result r : results) EXPECT_EQ(r, gpu::S_OK);
  CloseShaderCache();
  EXPECT_EQ(Cache("PSShaders_Def"), first);
  EXPECT_TRUE(messages_.Errors().empty());
}

TEST_F(ShaderFiles, AChangedSourceRebuildsInGenerateModeOnlyAndDisabledGenerationReadsAsIs) {
  Generate();
  const std::vector<std::string> compiled = RunPixelGroup();
  CloseShaderCache();
  const std::string generated = Cache("PSShaders_Def");

  // One byte of an include changes its checksum (the size stays).
  std::string text = FixtureSources().at("psvs.h");
  // Swaps one character for another, so the size stored in the header still matches and only the
  // checksum can give the change away.
  text[text.size() - 2] = text[text.size() - 2] == '1' ? '2' : '1';
  // The stream is a temporary, closed at the end of the statement, so the new bytes are on disk
  // before the cache is opened.
  std::ofstream(Source("psvs.h"), std::ios::binary) << text;

  // A normal start does not notice.
  Trusted();
  ASSERT_NE(TheShaderCache, nullptr);
  EXPECT_TRUE(TheShaderCache->IsReading());
  CloseShaderCache();
  // Generation disabled: read as it is, no rebuild.
  GStartupOptions.DisableShaderGeneration = true;
  Generate();
  ASSERT_NE(TheShaderCache, nullptr);
  EXPECT_TRUE(TheShaderCache->IsReading());
  EXPECT_EQ(RunPixelGroup(), compiled);
  CloseShaderCache();
  EXPECT_EQ(Cache("PSShaders_Def"), generated);
  GStartupOptions.DisableShaderGeneration = false;
  // Generate mode rewrites the group's cache with the new checksum.
  Generate();
  ASSERT_NE(TheShaderCache, nullptr);
  EXPECT_FALSE(TheShaderCache->IsReading());
  RunPixelGroup();
  CloseShaderCache();
  const std::string rebuilt = Cache("PSShaders_Def");
  // 111 bytes is the whole header for nine sources, so the records play no part in this
  // comparison.
  EXPECT_NE(rebuilt.substr(0, 111), generated.substr(0, 111));
  // psvs.h is entry 7 of the list, counted from 0, so its pair starts at 23 + 56 = 79. The header
  // built for comparison needs real values in that slot only.
  EXPECT_EQ(rebuilt.substr(23 + 7 * 8, 8), std::string(CacheHeader(8, {{}, {}, {}, {}, {}, {}, {}, {int32_t(text.size()), Crc32Bzip2(text)}}).substr(23 + 7 * 8, 8)));
}

TEST_F(ShaderFiles, AMissingSourceWritesMinusOneAndTrustsTheCacheEvenInGenerateMode) {
  fs::remove(Source("PSThermal.hlsl"));
  // No cache yet: trusted, so missing is fatal.
  Generate();
  EXPECT_EQ(TheShaderCache, nullptr);
  EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Shaders not valid (mismatch of exe and data?)"});
  QOStrStream header;
  // Returns false because a source is missing, yet still writes the header. PSThermal.hlsl is
  // entry 6, so its pair at 23 + 48 = 71 is eight FF bytes, size and checksum both -1, while the
  // first pair keeps real values.
  EXPECT_FALSE(WriteShaderCacheHeader(PixelShaderDependencies, header, true));
  const std::string bytes(header.str(), header.pcount());
  EXPECT_EQ(bytes.substr(23 + 6 * 8, 8), std::string(8, '\xFF'));
  EXPECT_NE(bytes.substr(23, 8), std::string(8, '\xFF'));
  // A cache from elsewhere is taken as it is.
  dir_.WriteFile("bin/PSShaders_Def.shdc", CacheHeader(9, {{1, 2}, {3, 4}}));
  Generate();
  ASSERT_NE(TheShaderCache, nullptr);
  EXPECT_TRUE(TheShaderCache->IsReading());
}

TEST_F(ShaderFiles, MissingShortOrForeignCachesAreFatalWhenTrusted) {
  const std::string header = CacheHeader(9);
  std::string foreignId = header;
  // Offset 21 lies in the leading 23 bytes, before the pairs, so this breaks the id alone.
  foreignId[21] = '5';
  std::string foreignTrailer = header;
  // The trailer is the last 16 bytes, so this changes the field that starts 4 bytes into it.
  foreignTrailer[header.size() - 12] = 40;  // another SDK version
  const struct {
    const char* name;
    bool present;
    std::string bytes;
  } cases[] = {
      {"missing", false, ""},
      {"short", true, header.substr(0, header.size() - 1)},
      {"other id", true, foreignId},
      {"other trailer", true, foreignTrailer},
  };
  for (const auto& c : cases) {
    fs::remove(dir_.Path() / "bin" / "PSShaders_Def.shdc");
    if (c.present) dir_.WriteFile("bin/PSShaders_Def.shdc", c.bytes);
    // Each case must raise the error by itself exactly once, so messages of the case before are
    // dropped.
    messages_.Clear();
    Trusted();
    EXPECT_EQ(TheShaderCache, nullptr) << c.name;
    EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Shaders not valid (mismatch of exe and data?)"}) << c.name;
  }
}

TEST_F(ShaderFiles, AHeaderOnlyCacheFailsTheFirstKeyIsEmptiedAndCompilingGoesOn) {
  // The header is complete, so opening succeeds; the failure comes only when the first request
  // looks for its key and meets the end of the file.
  dir_.WriteFile("bin/PSShaders_Def.shdc", CacheHeader(9));
  Trusted();
  ASSERT_NE(TheShaderCache, nullptr);
  std::vector<gpu::Result> results;
  const std::vector<std::string> codes = RunPixelGroup(&results);
  EXPECT_EQ(TheShaderCache, nullptr);
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(results[i], gpu::S_OK);
    EXPECT_FALSE(codes[i].empty());
  }
  // Emptied: the next normal start is told the cache is not valid.
  EXPECT_EQ(Cache("PSShaders_Def"), "");
  Trusted();
  EXPECT_EQ(messages_.Errors(), std::vector<std::string>{"Shaders not valid (mismatch of exe and data?)"});
}

TEST_F(ShaderFiles, WithoutSourcesABadRecordClosesTheCacheButKeepsTheFile) {
  Generate();
  const std::vector<std::string> compiled = RunPixelGroup();
  CloseShaderCache();
  // The second record's code marker broken.
  std::string bytes = Cache("PSShaders_Def");
  // The marker is the last 4 bytes of a record, so its start is the header plus two records, less
  // 4. The line below changes the marker's second byte and leaves the key, size and code intact.
  const size_t secondMark = CacheHeader(9).size() + CacheRecord(PixelRequests()[0].entry, "ps_3_0", compiled[0]).size() +
                            CacheRecord(PixelRequests()[1].entry, "ps_3_0", compiled[1]).size() - 4;
  bytes[secondMark + 1] = 'X';
  dir_.WriteFile("bin/PSShaders_Def.shdc", bytes);
  fs::remove_all(dir_.Path() / "renderer");
  Trusted();
  std::vector<gpu::Result> results;
  const std::vector<std::string> codes = RunPixelGroup(&results);
  EXPECT_EQ(codes[0], compiled[0]);
  EXPECT_EQ(results[0], gpu::S_OK);
  // The first record was replayed before the damage was met. From the second on, the cache is
  // closed and there are no sources to compile, so each request fails.
  for (size_t i = 1; i < codes.size(); ++i) EXPECT_TRUE(gpu::Failed(results[i])) << i;
  EXPECT_EQ(TheShaderCache, nullptr);
  // The file is emptied only when the sources are there to go on with, as in the test above; here
  // it must stay byte for byte.
  EXPECT_EQ(Cache("PSShaders_Def"), bytes);
}

TEST_F(ShaderFiles, AnotherKeyThanTheNextRecordsCompilesThisAndEveryLaterRequest) {
  Generate();
  const std::vector<std::string> compiled = RunPixelGroup();
  CloseShaderCache();
  Trusted();
  ShaderDefines defines;
  AddShaderModelDefines(defines, true);
  QOStrStreamDataPrefixedLine source(PSFile);
  CompiledShader out;
  // The first record is PSWhite; this asks for PSRed first.
  ASSERT_EQ(CompileShaderCached(source, defines.Data(), &include_, "PSRed", "ps_3_0", 0, out), gpu::S_OK);
  // The mismatch closes the cache at once, so later requests have no record to be answered from,
  // even one whose key would have matched.
  EXPECT_EQ(TheShaderCache, nullptr);
  EXPECT_FALSE(CodeOf(out).empty());
}

TEST_F(ShaderFiles, HostileRecordsAreRefusedBeforeAnythingIsAllocated) {
  // Three zero-terminated strings and a four-byte marker. The zeros are added as single
  // characters, because a zero inside a literal would end the string there.
  const std::string key = std::string("D3DXCompileShader") + '\0' + "PSWhite" + '\0' + "ps_3_0" + '\0' + "\x11\x22\x22\x11";
  auto record = [&](uint32_t size, const std::string& code, const std::string& mark) {
    std::string r = key;
    PutInt32(r, size);
    return r + code + mark;
  };
  // Given with its length because the first byte is zero.
  const std::string mark("\x00\xAA\xAA\x00", 4);
  // Each case is meant to fail for one reason. The one above the cap, for instance, really holds
  // all its kMaxShaderCodeBytes + 1 bytes and a good marker, so the length of the file cannot be
  // what refuses it.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"size beyond the file", record(0x7FFFFFF0u, "abcd", mark)},
      {"negative size", record(0xFFFFFFF0u, "abcd", mark)},
      {"no room for the marker", record(4, "abcd", "")},
      {"above the cap", record(uint32_t(kMaxShaderCodeBytes) + 1, std::string(kMaxShaderCodeBytes + 1, 'x'), mark)},
      {"wrong marker", record(4, "abcd", "\x00\xAA\xAA\x01")},
      {"size cut short", key + "\x04\x00"},
      {"key cut short", key.substr(0, 10)},
  };
  fs::remove_all(dir_.Path() / "renderer");  // no sources: the file is kept as it is
  for (const auto& c : cases) {
    dir_.WriteFile("bin/PSShaders_Def.shdc", CacheHeader(9) + c.bytes);
    Trusted();
    ASSERT_NE(TheShaderCache, nullptr) << c.name;
    // Starts as a pointer that is not null and never dereferenced, so finding null afterwards
    // proves that ReadShader cleared it on failure.
    gpu::Buffer* code = reinterpret_cast<gpu::Buffer*>(1);
    const bool key = TheShaderCache->CheckKey("D3DXCompileShader", "PSWhite", "ps_3_0");
    // ReadShader continues from where CheckKey stopped in the file, so it is called only after a
    // matching key. The case with a cut key ends here.
    if (key) {
      EXPECT_FALSE(TheShaderCache->ReadShader(&code)) << c.name;
      EXPECT_EQ(code, nullptr) << c.name;
    }
    CloseShaderCache();
  }
  // A sound record of the same shape is read.
  dir_.WriteFile("bin/PSShaders_Def.shdc", CacheHeader(9) + record(4, "abcd", mark));
  Trusted();
  gpu::Buffer* code = nullptr;
  ASSERT_TRUE(TheShaderCache->CheckKey("D3DXCompileShader", "PSWhite", "ps_3_0"));
  ASSERT_TRUE(TheShaderCache->ReadShader(&code));
  EXPECT_EQ(std::string(static_cast<const char*>(code->GetBufferPointer()), code->GetBufferSize()), "abcd");
  // The buffer that ReadShader hands out belongs to the caller, who must release it.
  code->Release();
}

#ifdef SHADER_CACHE_TEST_ASAN
// Atomic because the hook runs for allocations of every thread in the process.
std::atomic<bool> gWatchAllocations{false};
std::atomic<size_t> gLargestAllocation{0};

// Keeps the largest size seen while watching is on. It runs inside the allocator, so it must not
// allocate itself. When the exchange fails, seen is reloaded: if 300 is stored while another
// thread offers 200, that thread reads 300 and stops.
void NoteAllocation(const volatile void*, size_t size) {
  if (!gWatchAllocations.load(std::memory_order_relaxed)) return;
  size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
// Does nothing, but the hooks are installed as a pair and both must be given.
void NoteFree(const volatile void*) {}
#endif

// A size under the cap but beyond the rest of the file is refused before its code buffer is made
// (a hostile file cannot make the reader allocate what the file does not hold).
TEST_F(ShaderFiles, ACodeSizeBeyondTheRestOfTheFileAllocatesNothing) {
#ifndef SHADER_CACHE_TEST_ASAN
  GTEST_SKIP() << "needs the address sanitizer's allocation hooks";
#else
  // Static, so that the hooks are installed once per process even when the test is repeated. They
  // stay in place afterwards, which is why gWatchAllocations gates them.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
  ASSERT_TRUE(installed);
  std::string bytes = CacheHeader(9) + std::string("D3DXCompileShader") + '\0' + "PSWhite" + '\0' + "ps_3_0" + '\0' +
                      "\x11\x22\x22\x11";
  PutInt32(bytes, 8u << 20);  // 8 MiB announced, 4 bytes and the marker present
  bytes += "abcd";
  bytes += std::string("\x00\xAA\xAA\x00", 4);
  fs::remove_all(dir_.Path() / "renderer");
  dir_.WriteFile("bin/PSShaders_Def.shdc", bytes);
  Trusted();
  ASSERT_NE(TheShaderCache, nullptr);
  ASSERT_TRUE(TheShaderCache->CheckKey("D3DXCompileShader", "PSWhite", "ps_3_0"));
  gpu::Buffer* code = nullptr;
  // Reset before watching starts, and watching covers the ReadShader call alone, so the test's own
  // strings and file writes are not counted.
  gLargestAllocation = 0;
  gWatchAllocations = true;
  const bool read = TheShaderCache->ReadShader(&code);
  gWatchAllocations = false;
  EXPECT_FALSE(read);
  EXPECT_EQ(code, nullptr);
  // Small allocations during the read are allowed. A code buffer of the announced 8 MiB would be
  // far over this limit of 1 MiB.
  EXPECT_LT(gLargestAllocation.load(), size_t(1) << 20);
#endif
}

TEST(ShaderCacheName, FollowsTheShadowBufferTechnique) {
  const char* suffixes[] = {"Shaders_Def", "Shaders_nV", "Shaders_Def", "Shaders_Def", "Shaders_Def", "Shaders_Def"};
  // Only technique 1 has a suffix of its own; the others among 0 to 5 share "Shaders_Def", so
  // technique 1 gives "VSShaders_nV" and technique 2 gives "VSShaders_Def".
  for (int t = 0; t < 6; ++t) EXPECT_EQ(std::string(MakeShaderCacheName(t, "VS").CStr()), std::string("VS") + suffixes[t]);
  EXPECT_EQ(std::string(MakeShaderCacheName(1, "PP").CStr()), "PPShaders_nV");
}

}  // namespace
