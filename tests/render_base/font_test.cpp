// Font files read from bytes written after the format's description, families loaded through
// CfgFontFamilies, the size searches, GetFontID through CfgFonts and the engine's font list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "config/strings/language_table.hpp"
#include "config/strings/stringtable.hpp"
#include "d3d9/engine_recording.hpp"
#include "tests/render_base/font_fixture.hpp"
#include "tests/support/recording_frame_functions.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace font_fixture;

// What a lookup by code must return. With `present` false the lookup gives null and the other
// values are not compared; a code inside the block that has no record is present, with all its
// values zero.
struct Expect {
  int code;
  bool present;
  int x, w, h, advance;
};

TEST(FontFile, RecordsGiveTheirGlyphs) {
  // Reading a font asks the bank for its pages, so the page textures must exist before the first
  // ReadFont in the loop.
  PageTextures pages;
  // Advances differ from widths in both directions (9 against 7, 5 against 6), so a reader that
  // mixes up the two values is noticed.
  const Record a{'A', 0, 10, 20, 7, 12, 9};
  const Record b{'B', 1, 30, 0, 6, 14, 5};
  const Record o{'o', 0, 50, 0, 5, 9, 7};
  struct Case {
    const char* name;
    Bytes file;
    // The height is that of the tallest record. The expected maxWidth is one less than the widest
    // record in each case: 7 gives 6, and 5 gives 4.
    int version, height, maxWidth;
    // The space has no record here. It takes its width and advance from 'o', so 5 and 7 in the
    // 0x101 file, with x and height 0.
    std::vector<Expect> glyphs;
  } cases[] = {
      {"no header: version 0, six values a record, the advance is the width", File(0, {a, b, o}), 0, 14, 6,
       {{'A', true, 10, 7, 12, 7}, {'B', true, 30, 6, 14, 6}, {' ', true, 0, 5, 0, 5}}},
      {"version 0x100: still six values", File(0x100, {a, b, o}), 0x100, 14, 6,
       {{'A', true, 10, 7, 12, 7}, {'o', true, 50, 5, 9, 5}}},
      {"version 0x101: the seventh value is the advance", File(0x101, {a, b, o}), 0x101, 14, 6,
       {{'A', true, 10, 7, 12, 9}, {'B', true, 30, 6, 14, 5}, {' ', true, 0, 5, 0, 7}}},
      {"codes out of order: a lower code moves the block's first code down and keeps the rest",
       File(0x101, {o, Record{'c', 0, 1, 0, 4, 9, 4}, Record{'a', 0, 2, 0, 3, 9, 3}}), 0x101, 9, 4,
       {{'a', true, 2, 3, 9, 3}, {'b', true, 0, 0, 0, 0}, {'c', true, 1, 4, 9, 4}, {'o', true, 50, 5, 9, 7},
        {'p', false, 0, 0, 0, 0}}},
      {"no 'o': the space is maxWidth wide", File(0x101, {a, b}), 0x101, 14, 6, {{' ', true, 0, 6, 0, 6}}},
      {"a trailing partial record (the rest would be 0xFF filler) is dropped",
       [&] {
         Bytes f = File(0x101, {a, o});
         Bytes part;
         Put(part, Record{'~', 3, 99, 99, 200, 200, 200}, true);
         // A full record with its advance is 14 bytes. Nine of them hold the code, page, x, y and
         // half of the width, so a reader that kept the record would make '~' present and could
         // change the height.
         f.insert(f.end(), part.begin(), part.begin() + 9);
         return f;
       }(),
       0x101, 12, 6, {{'A', true, 10, 7, 12, 9}, {'~', false, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ref<FontWithSize> font = ReadFont(c.file, "f");
    EXPECT_EQ(font->Version(), c.version);
    EXPECT_EQ(font->Height(), c.height);
    EXPECT_EQ(font->MaxWidth(), c.maxWidth);
    for (const Expect& e : c.glyphs) {
      SCOPED_TRACE(std::string(1, static_cast<char>(e.code)));
      const Glyph* g = font->GetGlyph(e.code);
      ASSERT_EQ(g != nullptr, e.present);
      // An absent glyph that was expected has no values to compare.
      if (!g) continue;
      EXPECT_EQ(g->x, e.x);
      EXPECT_EQ(g->w, e.w);
      EXPECT_EQ(g->h, e.h);
      EXPECT_EQ(g->advance, e.advance);
    }
  }
}

TEST(FontFile, PagesAreTheNamedUserInterfaceTextures) {
  PageTextures pages;
  const Ref<FontWithSize> font =
      ReadFont(File(0x100, {Record{'A', 0, 0, 0, 4, 8, 0}, Record{'B', 2, 0, 0, 4, 8, 0}}), "ui\\small");
  // The highest page number, 2, decides the count, so the unused page 1 still has a slot, which
  // stays null.
  ASSERT_EQ(font->PageCount(), 3);
  ASSERT_NE(font->Page(0), nullptr);
  EXPECT_STREQ(font->Page(0)->GetName().CStr(), "ui\\small-00.taa");
  EXPECT_EQ(font->Page(1), nullptr);  // no glyph points there
  EXPECT_STREQ(font->Page(2)->GetName().CStr(), "ui\\small-02.taa");
  EXPECT_EQ(font->Page(2)->GetUsageType(), TextureUsageUI);
  // The glyph refers to the same texture object as the page slot, not to a second one of that
  // name.
  EXPECT_EQ(font->GetGlyph('B')->page.GetRef(), font->Page(2));
  // The empty slot of page 1 does not hold back readiness.
  EXPECT_TRUE(font->IsReady());
}

// Pages whose headers come only when asked for: the first ask is not ready but starts the
// load, so a later ask (the next frame's) is.
TEST(FontFile, AskingWhetherReadyLoadsThePagesHeaders) {
  // Headers count as loaded only after LoadHeaders has been called, so the test can see who asks
  // for them and when.
  struct LateHeaders : Texture {
    using Texture::Texture;
    void LoadHeaders() override { loaded = true; }
    bool HeadersLoaded() const override { return loaded; }
    bool loaded = false;
  };
  const TextureMaker previous = SetTextureMaker([](const char* name) -> Ref<Texture> {
    Ref<Texture> t(new LateHeaders(name));
    t->SetLevel0Dimensions(PageTextures::kWidth, PageTextures::kHeight);
    return t;
  });
  // PageTextures is not used here, so the test itself empties the bank around the change of maker;
  // textures from one maker then do not stay on for tests that use another.
  ClearTextureBank();
  {
    // The inner block releases the font and its page before the bank is emptied and the former
    // maker returns.
    const Ref<FontWithSize> font = ReadFont(File(0x101, {Record{'A', 0, 0, 0, 4, 8, 5}}), "ui\\late");
    ASSERT_NE(font->Page(0), nullptr);
    EXPECT_FALSE(font->Page(0)->HeadersLoaded());
    // The order of these four checks matters: asking HeadersLoaded changes nothing, while the
    // first IsReady starts the load and still answers no.
    EXPECT_FALSE(font->IsReady());
    EXPECT_TRUE(font->Page(0)->HeadersLoaded());
    EXPECT_TRUE(font->IsReady());
  }
  ClearTextureBank();
  SetTextureMaker(previous);
}

// An engine without a texture bank: the font reads its glyphs and its pages are missing.
TEST(FontFile, WithoutATextureBankTheGlyphsReadAndThePagesAreMissing) {
  struct NoBankEngine : EngineDummy {
    AbstractTextBank* TextBank() override { return nullptr; }
  } engine;
  Engine* const previous = TheEngine;
  // Both loads below look for the bank through the current engine, so they have to run between
  // this line and the restore. The assertions come after it, because a failing ASSERT leaves the
  // test at once and would leave the global pointing at a dead local.
  TheEngine = &engine;
  const Ref<FontWithSize> font = ReadFont(File(0x101, {Record{'A', 0, 3, 0, 4, 8, 5}}), "ui\\nobank");
  const Ref<Texture> direct = LoadTextureUI("ui\\nobank-00.taa");
  TheEngine = previous;
  // The page slot is counted although its texture is null.
  ASSERT_EQ(font->PageCount(), 1);
  EXPECT_EQ(font->Page(0), nullptr);
  ASSERT_NE(font->GetGlyph('A'), nullptr);
  EXPECT_EQ(font->GetGlyph('A')->x, 3);
  EXPECT_EQ(font->GetGlyph('A')->advance, 5);
  EXPECT_EQ(direct, nullptr);
}

TEST(FontFile, ANewerVersionIsRefusedAndTheProgramGoesOn) {
  PageTextures pages;
  test_support::RecordingFrameFunctions log;
  // The reader accepts versions up to 0x101. A newer one yields a font object without height or
  // glyphs and a report with the version in hexadecimal, not an error.
  const Ref<FontWithSize> font = ReadFont(File(0x102, {Record{'A', 0, 0, 0, 4, 8, 4}}), "new");
  EXPECT_EQ(font->Height(), 0);
  EXPECT_EQ(font->GetGlyph('A'), nullptr);
  EXPECT_EQ(log.Reports(), std::vector<std::string>{"new: Too new font (version 102)"});
  EXPECT_TRUE(log.Errors().empty());
}

// Families of font files on disk, named by CfgFontFamilies.
class FontFamilyTest : public ::testing::Test {
protected:
  // The configuration is shared by the whole process, so it is emptied before and after each test.
  // The language is global too and goes back to English, in both places where the Korean test
  // changes it.
  void SetUp() override { MainConfig().Clear(); }
  void TearDown() override {
    MainConfig().Clear();
    SetCurrentLanguage("English");
    SetLanguage("English");
  }
  std::string Write(const char* name, const Bytes& bytes) {
    const std::string path = dir_.Str() + "/" + name;
    dir_.WriteFile(std::string(name) + ".fxy", std::string(bytes.begin(), bytes.end()));
    // The returned path lacks the .fxy extension that the file on disk has, since the fonts[]
    // entries are written without it.
    return path;
  }
  static void Config(const std::string& text) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    MainConfig().ParseStream(in);
  }
  // One glyph is enough to give a size its height; its advance of 6 is what the measuring test
  // counts on.
  static Bytes OfHeight(int h) { return File(0x101, {Record{'A', 0, 0, 0, 5, h, 6}}); }

  PageTextures pages_;
  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(FontFamilyTest, AFamilyKeepsTheSizesThatLoadedInItsOrder) {
  const std::string big = Write("big", OfHeight(24));
  const std::string small = Write("small", OfHeight(12));
  const std::string newer = Write("newer", File(0x102, {}));
  // The list mixes two good files with a missing one and one that is too new. Spacing is
  // configured while the space width is not, so the 1.0 expected below is the default.
  Config("class CfgFontFamilies { class Sans { fonts[] = {\"" + big + "\", \"" + dir_.Str() + "/none\", \"" + newer +
         "\", \"" + small + "\"}; spacing = 0.25; }; };");
  Font font;
  font.Load("Sans");
  ASSERT_EQ(font.SizeCount(), 2);
  EXPECT_EQ(font.Size(0)->Height(), 24);
  EXPECT_EQ(font.Size(1)->Height(), 12);
  EXPECT_FLOAT_EQ(font.SpaceWidth(), 1.0f);
  EXPECT_FLOAT_EQ(font.Spacing(), 0.25f);
  const std::vector<std::string> reports = log_.Reports();
  // A failed file is reported twice, first by the reader and then by the family, and the reports
  // follow the order of fonts[].
  const std::vector<std::string> expected = {"Cannot load font " + dir_.Str() + "/none",
                                             "Fonts file " + dir_.Str() + "/none not found",
                                             newer + ": Too new font (version 102)", "Fonts file " + newer + " not found"};
  EXPECT_EQ(reports, expected);
  EXPECT_TRUE(IsFontReady(&font));
  EXPECT_FALSE(IsFontReady(nullptr));
}

TEST_F(FontFamilyTest, MeasuringByNameBeforeDrawingLoadsTheFamily) {
  Config("class CfgFontFamilies { class Sans { fonts[] = {\"" + Write("sans16", OfHeight(16)) + "\"}; }; };");
  EngineRecording engine;
  engine.SetScreenSize(1024, 768);
  // Two glyphs of advance 6 at their own size: 12 of 1024 pixels, measured before any drawing.
  EXPECT_FLOAT_EQ(engine.Engine::TextWidth(16.0f / 768.0f, "Sans", "AA"), 12.0f / 1024.0f);
  // Measuring by name put the family into the engine's own list, without any draw call.
  EXPECT_EQ(engine.LoadedFontCount(), 1);
  EXPECT_FLOAT_EQ(engine.Engine::TextWidth(16.0f / 768.0f, "", "AA"), 0.0f);
}

TEST_F(FontFamilyTest, SizeSearches) {
  Font font;
  for (int h : {14, 16, 21, 22, 30}) font.AddSize(ReadFont(OfHeight(h), "s"));
  auto height = [](const FontWithSize* s) { return s ? s->Height() : -1; };
  // 20 accepts 16 to 21 pixels (20 - 21 = -1 >= -1.3, 20 - 16 = 4 <= 4): 21 is nearest.
  EXPECT_EQ(height(font.FindExactSize(20.0f)), 21);
  EXPECT_EQ(height(font.FindExactSize(16.5f)), 16);
  // The exact search may find nothing: 30 is 10 pixels short of 40. The nearest search has no such
  // limit and still answers 30 for 100.
  EXPECT_EQ(height(font.FindExactSize(40.0f)), -1);
  EXPECT_EQ(height(font.FindNearestSize(20.0f)), 21);
  EXPECT_EQ(height(font.FindNearestSize(100.0f)), 30);
  // 14 and 16 are both one pixel away from 15, so comparing the squares is what decides for the
  // smaller.
  EXPECT_EQ(height(font.FindNearestSize(15.0f)), 14);  // 225 - 196 = 29 < 256 - 225 = 31
  Font none;
  EXPECT_EQ(none.FindNearestSize(20.0f), nullptr);
  EXPECT_FALSE(IsFontReady(&none));
}

TEST_F(FontFamilyTest, NamesMapByLanguageAndTheEngineKeepsOneFamilyPerName) {
  Config("class CfgFonts { class Korean { Body = \"KoreanSans\"; }; };");
  EXPECT_STREQ(GetFontID("Body").name.CStr(), "Body");
  EXPECT_EQ(GetFontID("Body").langId, 9);
  EXPECT_TRUE(GetFontID("").IsNull());
  SetCurrentLanguage("Korean");
  SetLanguage("Korean");
  const FontID korean = GetFontID("Body");
  EXPECT_STREQ(korean.name.CStr(), "KoreanSans");
  EXPECT_EQ(korean.langId, 18);
  // A name without an entry for the current language passes through unchanged.
  EXPECT_STREQ(GetFontID("Other").name.CStr(), "Other");

  EngineRecording engine;
  // No class is configured for this family, yet the engine returns a Font and keeps it under its
  // name.
  const Ref<Font> first = engine.LoadFont(korean);
  // The lookup ignores case, and the family's own name is kept in lower case, so this request
  // finds the first font again and adds no second one.
  const Ref<Font> second = engine.LoadFont(FontID{RStringCT("KOREANSANS"), 9});
  EXPECT_EQ(first.GetRef(), second.GetRef());
  EXPECT_STREQ(first->Name().CStr(), "koreansans");
  EXPECT_EQ(first->LangId(), 18);  // a hit keeps the language it was loaded under
  EXPECT_EQ(engine.LoadedFontCount(), 1);
  EXPECT_EQ(engine.LoadFont(FontID{}).GetRef(), nullptr);
}

}  // namespace
