#include "d3d9/texture_d3d9.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A source with a chosen level count that records its begin and end calls.
class CountingSource : public ITextureSourceD3D9 {
public:
  CountingSource(int levels, int handle, std::vector<std::string>& calls)
      : levels_(levels), handle_(handle), calls_(calls) {}
  int MipmapCount() const override { return levels_; }
  int BeginLoad() override {
    calls_.push_back("begin");
    return handle_;
  }
  void EndLoad(int handle) override { calls_.push_back("end " + std::to_string(handle)); }

private:
  int levels_;
  int handle_;
  std::vector<std::string>& calls_;
};

class NamedFactory : public TextureSourceFactoryD3D9 {
public:
  NamedFactory(const char* kind, int levels, int handle, std::vector<std::string>& calls)
      : kind_(kind), levels_(levels), handle_(handle), calls_(calls) {}
  Ref<ITextureSourceD3D9> Create(const char* name) override {
    calls_.push_back(std::string(kind_) + " " + name);
    return Ref<ITextureSourceD3D9>(new CountingSource(levels_, handle_, calls_));
  }

private:
  const char* kind_;
  int levels_;
  int handle_;
  std::vector<std::string>& calls_;
};

// A bank whose limit and loading permission the test sets.
class TestBank : public TextureBankD3D9 {
public:
  bool CanLoadAtOnce() const override { return atOnce; }
  void LimitSize(const TextureD3D9&, int& size, int& level) const override {
    size = limitSize;
    level = limitLevel;
  }
  bool atOnce = true;
  int limitSize = 2048;
  int limitLevel = 3;
};

TEST(TextureD3D9, LoadsAtOnceWithTheSourceOfItsNameAndAChosenSize) {
  std::vector<std::string> calls;
  NamedFactory files("file", 10, 7, calls);
  NamedFactory procedural("proc", 1, 0, calls);
  TestBank bank;
  bank.SetSourceFactories(&files, &procedural);
  bank.SetMaxTextureSize(1024);

  Ref<TextureD3D9> wall(new TextureD3D9("data\\wall.paa", &bank));
  wall->SetLevelCount(8);
  EXPECT_EQ(wall->RequestLoad(), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"file data\\wall.paa", "begin", "end 7"}));
  // Level 3 of the limit, within both level counts: 2048 >> 3.
  EXPECT_EQ(wall->GetLoadedLevel(), 3);
  EXPECT_EQ(wall->GetWantedSize(), 256);
  EXPECT_TRUE(wall->IsLoaded());
  EXPECT_TRUE(wall->IsRequested());

  // A procedural name takes its own factory; its single level holds the level at 0, and the
  // size is limited to the engine's largest; a begin without a handle needs no end.
  calls.clear();
  Ref<TextureD3D9> colour(new TextureD3D9("#(argb,8,8,3)color(1,0,0,1)", &bank));
  colour->SetLevelCount(8);
  EXPECT_EQ(colour->RequestLoad(), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"proc #(argb,8,8,3)color(1,0,0,1)", "begin"}));
  EXPECT_EQ(colour->GetLoadedLevel(), 0);
  EXPECT_EQ(colour->GetWantedSize(), 1024);

  // A size chosen already is kept (up to the largest size).
  calls.clear();
  colour->SetWantedSize(64);
  EXPECT_EQ(colour->RequestLoad(), 1);
  EXPECT_EQ(colour->GetWantedSize(), 64);
  EXPECT_EQ(colour->LoadCount(), 2);
}

TEST(TextureD3D9, AWaitingTextureIsQueuedOnceForTheLoader) {
  TestBank bank;
  bank.atOnce = false;
  Ref<TextureD3D9> wall(new TextureD3D9("wall.paa", &bank));
  EXPECT_FALSE(bank.LoaderEvent().IsSet());
  EXPECT_EQ(wall->RequestLoad(), 0);
  EXPECT_EQ(wall->RequestLoad(), 0);
  EXPECT_TRUE(wall->IsRequested());
  EXPECT_FALSE(wall->IsLoaded());
  EXPECT_EQ(bank.RequestCount(), 1u);
  EXPECT_TRUE(bank.LoaderEvent().IsSet());
  // The record holds the texture.
  TextureLoadRequestD3D9* request = bank.PopRequest();
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->texture.GetRef(), wall.GetRef());
  EXPECT_EQ(wall->RefCounter(), 2);
  delete request;
  EXPECT_EQ(wall->LoadCount(), 0);
}

}  // namespace
