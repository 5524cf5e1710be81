// A frame drawn as the scene draws it (objects of a few materials through the level drawing,
// an instanced shape, the depth pre-pass and the colour pass, the final pass and the present),
// checked over the device's whole call log: no state call sets what the device already holds.
// The device state is read back from the log itself, independent of the engine's caches.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/text_bank_d3d9.hpp"
#include "engdd9_fixture.hpp"
#include "model/drawing/level_drawing.hpp"
#include "model/materials/tex_material.hpp"
#include "model/shape.hpp"
#include "render/scene.hpp"
#include "render/textures/procedural_sources.hpp"
#include "render_base/camera.hpp"

namespace engdd9_testing {
namespace {

// The state the device holds, as the calls of its log set it. `Apply` answers whether the call
// was a state call that set nothing new: every value it writes is the value already held
// (compared as the log prints them: floats to six digits, objects by their numbers).
class DeviceStateModel {
public:
  bool Apply(const std::string& call) {
    const size_t open = call.find('(');
    const size_t close = call.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    // A refused call changes nothing.
    if (call.find(" = ", close) != std::string::npos) return false;
    const std::string name = call.substr(0, open);
    const std::string args = call.substr(open + 1, close - open - 1);
    if (name == "Reset" || name == "CreateDevice" || name == "CreateDeviceEx") {
      held_.clear();  // a new or reset device: nothing is known
      return false;
    }
    if (name == "DrawPrimitiveUP" || name == "DrawIndexedPrimitiveUP") {
      // Drawing from user memory unbinds stream 0 and the indices.
      held_.erase("stream 0");
      held_.erase("indices");
      return false;
    }
    std::vector<std::pair<std::string, std::string>> writes;
    const std::vector<std::string> a = Split(args);
    if (name == "SetRenderState" && a.size() == 2) {
      writes.push_back({"render " + a[0], a[1]});
    } else if (name == "SetSamplerState" && a.size() == 3) {
      writes.push_back({"sampler " + a[0] + " " + a[1], a[2]});
    } else if (name == "SetTexture" && a.size() == 2) {
      writes.push_back({"texture " + a[0], a[1]});
    } else if ((name == "SetVertexShader" || name == "SetPixelShader" || name == "SetVertexDeclaration") &&
               a.size() == 1) {
      writes.push_back({name, a[0]});
    } else if (name == "SetIndices" && a.size() == 1) {
      writes.push_back({"indices", a[0]});
    } else if (name == "SetStreamSource" && a.size() == 4) {
      writes.push_back({"stream " + a[0], a[1] + ", " + a[2] + ", " + a[3]});
    } else if (name.rfind("Set", 0) == 0 && name.find("ShaderConstant") != std::string::npos && a.size() >= 2) {
      // "Name(start, count, [v, ...])": four values a register, one for booleans.
      const bool booleans = name.back() == 'B';
      const size_t per = booleans ? 1 : 4;
      const int start = std::stoi(a[0]), count = std::stoi(a[1]);
      const std::vector<std::string> values(a.begin() + 2, a.end());
      if (values.size() != per * static_cast<size_t>(count)) return false;
      for (int r = 0; r < count; ++r) {
        std::string v;
        for (size_t k = 0; k < per; ++k) v += values[static_cast<size_t>(r) * per + k] + " ";
        writes.push_back({name + " " + std::to_string(start + r), v});
      }
    } else {
      return false;
    }
    bool redundant = true;
    for (const auto& [key, value] : writes) {
      auto held = held_.find(key);
      if (held == held_.end() || held->second != value) redundant = false;
      held_[key] = value;
    }
    return redundant;
  }

private:
  // The arguments at the top level, the values of a list "[...]" each on its own.
  static std::vector<std::string> Split(const std::string& args) {
    std::vector<std::string> out;
    std::string current;
    for (char ch : args) {
      if (ch == '[' || ch == ']' || ch == ' ') continue;
      if (ch == ',') {
        out.push_back(current);
        current.clear();
        continue;
      }
      current += ch;
    }
    if (!current.empty() || !out.empty()) out.push_back(current);
    return out;
  }
  std::map<std::string, std::string> held_;
};

// An engine that draws levels, so that levels make their buffers.
class LevelDrawingEngine : public EngineDD9 {
public:
  bool CanDrawLevels() const override { return true; }
};

class FrameTrace : public EngineDD9Test {
protected:
  void SetUp() override {
    EngineDD9Test::SetUp();
    engine_.reset(new LevelDrawingEngine);
    EngineDD9CreateParams params;
    params.windowed = true;
    params.width = 640;
    params.height = 360;
    ASSERT_TRUE(engine_->Init(params));
    previousScene_ = TheScene;
    scene_ = std::make_unique<Scene>(engine_.get());
    TheScene = scene_.get();
    Camera& camera = *scene_->GetCamera();
    camera.SetTransform(Matrix4P(M3Identity, VZero));
    camera.SetPerspective(0.5f, 1000, 0.7f, 0.4f, 100, 70, 1000);
    camera.UpdateProjection(engine_.get());
  }
  void TearDown() override {
    levels_.clear();
    textures_.clear();
    TheScene = previousScene_;
    scene_.reset();
    EngineDD9Test::TearDown();
  }
  // A quad and a triangle in one section per material given: one section holds every face,
  // two hold the first face and the other two.
  Shape& AddLevel(const std::vector<std::pair<TexMaterial*, ::Texture*>>& sections, uint32_t flags, bool instanced) {
    levels_.push_back(std::make_unique<Shape>());
    Shape& level = *levels_.back();
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& v : p) level.AddVertex(Vector3(v[0], v[1], v[2]), Vector3(0, 0, 1), 0, v[0], v[1]);
    FaceData& f = level.Faces();
    f.Add({0, 1, 2});
    const int second = f.Add({0, 2, 3});
    f.Add({1, 2, 3});
    for (size_t i = 0; i < sections.size() && i < 2; ++i) {
      ShapeSection s;
      s.beg = i == 0 ? 0 : second;
      s.end = i + 1 == sections.size() ? f.Bytes() : second;
      s.SetMaterial(sections[i].first);
      s.texture = sections[i].second;
      s.special = flags;
      level.Sections().Add(s);
    }
    level.SetCanBeInstanced(instanced);
    level.CreateVertexBuffer(instanced ? 3 : 6, nullptr, 0);
    return level;
  }
  ::Texture* AddTexture(const Color& color) {
    TextBankD3D9* bank = engine_->GetTextBankD3D9();
    textures_.push_back(bank->CreateTexture(new TextureSourceColor(PixelFormat::ARGB8888, 4, 4, 1, color, 0)));
    return textures_.back().GetRef();
  }
  // The level drawn as the scene draws an object: through the level's own drawing.
  void DrawObject(Shape& level, const Vector3& position) {
    LevelDrawArgs args;
    args.transform = Matrix4P(M3Identity, position);
    args.cameraTransform = args.transform;
    args.distance2 = position.SquareSize();
    level.Draw(args);
  }

  std::vector<std::unique_ptr<Shape>> levels_;
  std::vector<Ref<::Texture>> textures_;
  std::unique_ptr<Scene> scene_;
  Scene* previousScene_ = nullptr;
};

TEST_F(FrameTrace, NoStateCallSetsWhatTheDeviceHolds) {
  namespace f = section_flags;
  ::Texture* bark = AddTexture(Color(0.4f, 0.3f, 0.2f, 1.0f));
  ::Texture* leaves = AddTexture(Color(0.2f, 0.6f, 0.2f, 0.5f));
  ::Texture* glassTexture = AddTexture(Color(0.7f, 0.8f, 0.9f, 0.3f));
  Ref<TexMaterial> plain = new TexMaterial("plain");
  Ref<TexMaterial> tested = new TexMaterial("tested");
  tested->SetRenderFlag(RFAlphaTest128, true);
  Ref<TexMaterial> glass = new TexMaterial("glass");
  glass->SetStageTexture(1, glassTexture);
  // A house (plain walls, alpha-tested fence), a bush (one tested section), a window pane
  // (blended) and crates drawn as instances.
  Shape& house = AddLevel({{plain, bark}, {tested, leaves}}, 0, false);
  Shape& bush = AddLevel({{tested, leaves}}, 0, false);
  Shape& pane = AddLevel({{glass, glassTexture}}, f::kAlphaBlend, false);
  Shape& crate = AddLevel({{plain, bark}, {plain, nullptr}}, 0, true);
  std::vector<ObjectInstanceInfo> crates(6);
  for (size_t i = 0; i < crates.size(); ++i) {
    crates[i].transform = Matrix4P(M3Identity, Vector3(float(i) * 2, 0, 20));
    crates[i].distance2 = 400.0f + float(i);
  }

  // The device's state is read from the whole log, its creation and the engine's start (with
  // the default state, sent with the cache off) included; the calls of the frames are judged.
  const size_t from = CallCount();
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(engine_->BeginFrame(true, 0.0f));
    for (const bool depthOnly : {true, false}) {
      engine_->BeginScene(depthOnly);
      for (int row = 0; row < 3; ++row) {
        DrawObject(house, Vector3(float(row) * 10, 0, 30));
        DrawObject(bush, Vector3(float(row) * 10 + 3, 0, 28));
        DrawObject(house, Vector3(float(row) * 10, 0, 30));  // drawn again where it was
      }
      engine_->DrawInstances(-1, crate, crates.data(), int(crates.size()), 0);
      DrawObject(bush, Vector3(5, 0, 15));
      if (!depthOnly) {
        DrawObject(pane, Vector3(0, 1, 12));
        DrawObject(pane, Vector3(2, 1, 12));
      }
      engine_->EndScene(false);
    }
    engine_->FinishDraw3D(0.02f);
    engine_->SetAuxColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    engine_->DrawFinalPass();
    engine_->FinishFrame(0.0f, false, RStringCT());
    engine_->PresentFrame(true);
  }

  // Calls the engine sends whatever the device holds, by design:
  // - float blocks that reach past the shadowed registers (vertex c46 and up, pixel c64 and
  //   up) are not compared at all (instance transforms, bones, the extra constants);
  // - pixel booleans have no shadow (the scene passes' shading-quality booleans);
  // - the default state leaves the cached texture colours unknown so that the next ones are
  //   sent: the first writes of PS c6 and c8 after it.
  bool textureColorsSent[2] = {false, false};
  auto sentByDesign = [&](const std::string& call) {
    int first = 0, count = 0;
    if (std::sscanf(call.c_str(), "SetVertexShaderConstantF(%d, %d", &first, &count) == 2)
      return first + count > DrawContext::kVSConstFCached;
    if (std::sscanf(call.c_str(), "SetPixelShaderConstantF(%d, %d", &first, &count) == 2) {
      if ((first == 6 || first == 8) && count == 1 && !textureColorsSent[first == 8]) return true;
      return first + count > DrawContext::kPSConstFCached;
    }
    return call.rfind("SetPixelShaderConstantB(", 0) == 0;
  };
  DeviceStateModel device;
  std::vector<std::string> redundant;
  std::map<std::string, int> judged;
  const std::vector<std::string> calls = d3d_->Calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const std::string& call = calls[i];
    const bool same = device.Apply(call);
    if (i < from) continue;
    judged[call.substr(0, call.find('('))]++;
    if (same && !sentByDesign(call)) redundant.push_back(std::to_string(i - from) + ": " + call.substr(0, 160));
    int first = 0, count = 0;
    if (std::sscanf(call.c_str(), "SetPixelShaderConstantF(%d, %d", &first, &count) == 2)
      for (int r : {6, 8})
        if (first <= r && r < first + count) textureColorsSent[r == 8] = true;
  }
  EXPECT_TRUE(redundant.empty()) << ::testing::PrintToString(redundant);
  // The frames drew and set every kind of state judged.
  EXPECT_GT(judged["DrawIndexedPrimitive"], 40);
  for (const char* name : {"SetRenderState", "SetSamplerState", "SetTexture", "SetVertexShader", "SetPixelShader",
                           "SetVertexDeclaration", "SetStreamSource", "SetIndices", "SetVertexShaderConstantF",
                           "SetPixelShaderConstantF", "SetVertexShaderConstantB"})
    EXPECT_GT(judged[name], 1) << name;
}

}  // namespace
}  // namespace engdd9_testing
