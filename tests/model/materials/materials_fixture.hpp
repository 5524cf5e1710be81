#pragma once

// What the material tests share: probe textures that record what a material asks of them,
// material files in a temporary folder, and the main configuration from text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"
#include "core/io/qi_stream.hpp"
#include "model/materials/tex_material.hpp"
#include "model/materials/tex_material_bank.hpp"
#include "render_base/texture_bank.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace material_test {

// A texture that answers as told and remembers the requests it got.
class ProbeTexture : public Texture {
public:
  struct Mipmap {
    float area;
    float scale;
    bool flag;
  };
  explicit ProbeTexture(const char* name) : Texture(name) {}

  void LoadHeaders() override { headerRequests++; }
  bool HeadersLoaded() const override { return headersLoaded; }
  void LimitMipLevels(int levels) override { mipLimit = levels; }
  bool PrepareMipmap(float area, float scale, bool flag, int* out) override {
    mipmaps.push_back({area, scale, flag});
    if (!ready && out) *out = 0;
    return ready;
  }
  bool RequestWhole(bool mark) override {
    wholeRequests++;
    return ready;
  }
  void ReloadIfModified() override { reloads++; }

  bool headersLoaded = true;
  bool ready = true;
  int headerRequests = 0;
  int mipLimit = 0;
  int wholeRequests = 0;
  int reloads = 0;
  std::vector<Mipmap> mipmaps;
};

inline Ref<Texture> MakeProbe(const char* name) { return Ref<Texture>(new ProbeTexture(name)); }

// The probe a material's stage holds (the bank made it).
inline ProbeTexture* Probe(Texture* texture) { return static_cast<ProbeTexture*>(texture); }

// Every test starts with probe textures, an empty main configuration and a recorder of the
// log; afterwards the bank's cache, the textures and the configuration are emptied again and
// the plain texture maker comes back.
class MaterialTest : public ::testing::Test {
protected:
  void SetUp() override {
    previousMaker_ = SetTextureMaker(&MakeProbe);
    ClearTextureBank();
    MainConfig().Clear();
  }
  void TearDown() override {
    GTexMaterialBank().ReleaseCache();
    MainConfig().Clear();
    ClearTextureBank();
    SetTextureMaker(previousMaker_);
  }

  // Writes a material file and gives its (lower-case) path.
  std::string WriteMaterial(const std::string& name, const std::string& text) {
    return dir_.WriteFile(name, text).string();
  }
  // The main configuration from text.
  static void LoadMainConfig(const std::string& text) {
    QIStrStream in(text.data(), static_cast<uint32_t>(text.size()));
    MainConfig().ParseStream(in);
  }
  // A material read from a file, complete.
  Ref<TexMaterial> LoadFile(const std::string& name, const std::string& text) {
    Ref<TexMaterial> m = GTexMaterialBank().New(WriteMaterial(name, text).c_str());
    m->Load();
    return m;
  }

  test_support::RecordingFrameFunctions log_;
  test_support::TempDir dir_;

private:
  TextureMaker previousMaker_ = nullptr;
};

}  // namespace material_test
