// The texture bank's hold on a texture whose file is being made: the texture reports no data
// from the keep to the last reload, whether the bank held it before or made it meanwhile, and
// loads again at the end.

#include <gtest/gtest.h>

#include "render_base/texture_bank.hpp"

namespace {

// A plain texture that counts the reload requests it got.
class CountingTexture : public Texture {
public:
  using Texture::Texture;
  void ReloadIfModified() override { reloads++; }
  int reloads = 0;
};

Ref<Texture> MakeCounting(const char* name) { return Ref<Texture>(new CountingTexture(name)); }

class TextureBankKeep : public ::testing::Test {
protected:
  void SetUp() override {
    previous_ = SetTextureMaker(&MakeCounting);
    ClearTextureBank();
  }
  void TearDown() override {
    ClearTextureBank();
    SetTextureMaker(previous_);
  }
  static bool ShowsData(Texture& t) {
    int out = 1;
    const bool mipmap = t.PrepareMipmap(1.0f, 1.0f, false, &out);
    return t.HeadersLoaded() && t.RequestWhole(false) && t.HasLoadedMipmap() && mipmap && out != 0;
  }
  static bool ShowsNoData(Texture& t) {
    int out = 1;
    const bool mipmap = t.PrepareMipmap(1.0f, 1.0f, false, &out);
    return !t.HeadersLoaded() && !t.RequestWhole(false) && !t.HasLoadedMipmap() && !mipmap && out == 0;
  }

  TextureMaker previous_ = nullptr;
};

TEST_F(TextureBankKeep, AHeldTextureShowsNoDataUntilItsLastReload) {
  Ref<Texture> held = LoadTextureByName("made\\a.taa");
  Ref<Texture> other = LoadTextureByName("made\\b.taa");
  ASSERT_TRUE(ShowsData(*held));

  KeepTextureUnloaded("made\\a.taa");
  KeepTextureUnloaded("made\\a.taa");  // a second conversion of the same file
  EXPECT_TRUE(ShowsNoData(*held));
  EXPECT_TRUE(ShowsData(*other));

  ReloadTexture("made\\a.taa");
  EXPECT_TRUE(ShowsNoData(*held));
  EXPECT_EQ(static_cast<CountingTexture&>(*held).reloads, 0);
  ReloadTexture("made\\a.taa");
  EXPECT_TRUE(ShowsData(*held));
  EXPECT_EQ(static_cast<CountingTexture&>(*held).reloads, 1);

  // A reload without a keep changes nothing.
  ReloadTexture("made\\a.taa");
  ReloadTexture("made\\b.taa");
  EXPECT_EQ(static_cast<CountingTexture&>(*held).reloads, 1);
  EXPECT_EQ(static_cast<CountingTexture&>(*other).reloads, 0);
}

TEST_F(TextureBankKeep, ATextureMadeWhileKeptStartsUnloaded) {
  KeepTextureUnloaded("late.taa");
  Ref<Texture> late = LoadTextureByName("late.taa");
  EXPECT_TRUE(late->IsKeptUnloaded());
  EXPECT_TRUE(ShowsNoData(*late));
  ReloadTexture("late.taa");
  EXPECT_TRUE(ShowsData(*late));
  EXPECT_EQ(static_cast<CountingTexture&>(*late).reloads, 1);
  // The keep has ended: the next texture of the name is not kept.
  ClearTextureBank();
  EXPECT_FALSE(LoadTextureByName("late.taa")->IsKeptUnloaded());
}

}  // namespace
