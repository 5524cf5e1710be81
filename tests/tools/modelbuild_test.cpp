// The model writer (tools/modelbuild) run on every shipped description as the content build runs
// it: each written model is loaded by the program's model reader and holds the levels, named
// selections, memory points, proxies and skeleton that its description gives (read here from
// the description by the test's own small reading of its keys).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/qi_stream.hpp"
#include "model/convex_component.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "model/skeleton.hpp"
#include "terrain/forest_plain.hpp"
#include "terrain/landscape_object_factory.hpp"
#include "support/child_program.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// What a description promises.
struct Promise {
  std::vector<float> lods;
  std::set<std::string> selections;  // of the finest visual level: "sel" names and bone names
  std::vector<std::string> points;   // memory points
  std::vector<std::string> bones;
  std::vector<std::string> proxyBones;  // each proxy's bone in its order ("" for none)
  std::vector<std::string> proxyNames;
  std::vector<std::string> pilotPoints;  // points of the driver's view
  std::set<std::string> interior;        // selections of the parts seen only from the seats
  std::set<std::string> exterior;        // selections of the parts never seen from the seats
  std::vector<std::string> seatProxyBones;  // each proxy's bone in the views from the seats
  int proxies = 0, contacts = 0;
  int dots = 0;  // dots of every visual level (a sky's stars)
  bool parts = false;
  bool pilotView = false, cargoView = false, gunnerView = false, animated = false;
  bool geometry = false, fire = false, view = false, shadow = false, roadway = false, shadowMap = false;
  bool paths = false;  // path points: a path level
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Promise ReadPromise(const fs::path& path) {
  Promise p;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w[0] == "lods") {
      for (size_t i = 1; i < w.size(); i++) p.lods.push_back(std::stof(w[i]));
    } else if (w[0] == "dot") {
      p.dots++;
    } else if (w[0] == "part") {
      p.parts = true;
      const bool interior = std::find(w.begin() + 3, w.end(), "interior") != w.end();
      const bool exterior = std::find(w.begin() + 3, w.end(), "exterior") != w.end();
      for (size_t i = 3; i + 1 < w.size(); i++) {
        if (w[i] == "sel" || (w[i] == "bone" && !interior)) {
          std::stringstream names(w[i + 1]);
          for (std::string s; std::getline(names, s, ',');) {
            (interior ? p.interior : p.selections).insert(Lower(s));
            if (exterior && w[i] == "sel") p.exterior.insert(Lower(s));
          }
        }
      }
    } else if (w[0] == "point") {
      p.points.push_back(Lower(w[1]));
    } else if (w[0] == "pathpoint") {
      p.paths = true;
    } else if (w[0] == "bone") {
      p.bones.push_back(Lower(w[1]));
    } else if (w[0] == "proxy") {
      p.proxies++;
      p.proxyNames.push_back(Lower(w[1]));
      const auto bone = std::find(w.begin(), w.end(), "bone");
      p.proxyBones.push_back(bone != w.end() && bone + 1 != w.end() ? Lower(*(bone + 1)) : "");
      p.seatProxyBones.push_back(p.proxyBones.back());
    } else if (w[0] == "seatproxy") {
      // The proxy of that name (given before) on the bone its seat placement names.
      const auto bone = std::find(w.begin(), w.end(), "bone");
      for (size_t k = 0; k < p.seatProxyBones.size(); k++) {
        if (k < p.proxyNames.size() && p.proxyNames[k] == Lower(w[1])) {
          p.seatProxyBones[k] = bone != w.end() && bone + 1 != w.end() ? Lower(*(bone + 1)) : "";
        }
      }
    } else if (w[0] == "contact") {
      p.contacts++;
    } else if (w[0] == "geometry") {
      p.geometry = true;
    } else if (w[0] == "fire") {
      p.fire = true;
    } else if (w[0] == "view") {
      p.view = true;
    } else if (w[0] == "shadow") {
      p.shadow = true;
    } else if (w[0] == "roadway") {
      p.roadway = true;
    } else if (w[0] == "shadowmap") {
      p.shadowMap = true;
    } else if (w[0] == "animated") {
      p.animated = true;
    } else if (w[0] == "cargoview") {
      p.cargoView = true;
    } else if (w[0] == "gunnerview") {
      p.gunnerView = true;
    } else if (w[0] == "pilotview") {
      p.pilotView = true;
      for (size_t i = 1; i < w.size(); i++) p.pilotPoints.push_back(Lower(w[i]));
    }
  }
  return p;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ModelBuild : public ::testing::Test {
protected:
  int Run(const std::vector<std::string>& descriptions, std::string* errors = nullptr) {
    std::vector<std::string> argv = {SIM_MODELBUILD};
    argv.insert(argv.end(), descriptions.begin(), descriptions.end());
    argv.push_back((dir_.Path() / "out").string());
    test_support::ChildProgram child;
    if (!child.Start(argv, SIM_MODEL_DESCRIPTIONS, dir_.Str())) return -1;
    const int code = child.Wait();
    if (errors) *errors = child.Errors();
    return code;
  }

  test_support::TempDir dir_;
  test_support::RecordingFrameFunctions log_;
};

TEST_F(ModelBuild, EveryShippedModelLoadsWithWhatItsDescriptionGives) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(SIM_MODEL_DESCRIPTIONS))
    if (entry.path().extension() == ".txt")
      names.push_back(entry.path().lexically_relative(SIM_MODEL_DESCRIPTIONS).generic_string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 16u);
  std::string errors;
  ASSERT_EQ(Run(names, &errors), 0) << errors;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Promise promise = ReadPromise(fs::path(SIM_MODEL_DESCRIPTIONS) / name);
    const std::string bytes = ReadAll(dir_.Path() / "out" / fs::path(name).replace_extension(".t3d"));
    ASSERT_FALSE(bytes.empty());
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Ref<LODShape> model = new LODShape;
    ASSERT_TRUE(model->Load(in, "test.t3d", false)) << Joined(log_.Logs()) << Joined(log_.Reports());

    // The visual levels first, at their resolutions, then the special levels the description asks.
    const size_t specials = promise.geometry + promise.fire + promise.view + promise.shadow + promise.roadway + promise.shadowMap +
                            promise.pilotView + promise.cargoView + promise.gunnerView + !promise.points.empty() +
                            (promise.contacts > 0) + promise.paths;
    ASSERT_EQ(model->NLevels(), static_cast<int>(promise.lods.size() + specials));
    for (size_t i = 0; i < promise.lods.size(); i++) EXPECT_EQ(model->Resolution(static_cast<int>(i)), promise.lods[i]);
    EXPECT_EQ(model->GeometryLevel() != nullptr, promise.geometry);
    EXPECT_EQ(model->FireGeometryLevel() != nullptr, promise.fire);
    EXPECT_EQ(model->ViewGeometryLevel() != nullptr, promise.view);
    EXPECT_EQ(model->FindMemoryLevel() >= 0, !promise.points.empty());
    EXPECT_EQ(model->FindLandContactLevel() >= 0, promise.contacts > 0);
    EXPECT_EQ(model->FirstShadowVolume() >= 0, promise.shadow);
    EXPECT_EQ(model->FindRoadwayLevel() >= 0, promise.roadway);
    EXPECT_EQ(model->FirstShadowBuffer() >= 0, promise.shadowMap);
    EXPECT_EQ(model->FindPaths() >= 0, promise.paths);
    if (promise.roadway) {
      EXPECT_GT(model->RoadwayLevel()->NFaces(), 0);
    }

    // Every visual level has faces, each coarser one fewer than the finer; the finest holds
    // every selection and proxy.
    int lastFaces = 1 << 30;
    for (size_t i = 0; i < promise.lods.size(); i++) {
      const Shape* level = model->GetLevelLocked(static_cast<int>(i));
      ASSERT_NE(level, nullptr);
      if (!promise.parts) {
        // A level of dots alone: one vertex a dot, no faces.
        EXPECT_EQ(level->NVertices(), promise.dots) << "level " << i;
        EXPECT_EQ(level->NFaces(), 0) << "level " << i;
        continue;
      }
      EXPECT_GT(level->NFaces(), 0);
      EXPECT_LT(level->NFaces(), lastFaces) << "level " << i;
      lastFaces = level->NFaces();
      EXPECT_EQ(level->Proxies().Size(), promise.proxies) << "level " << i;
    }
    const Shape* finest = model->GetLevelLocked(0);
    for (const std::string& selection : promise.selections) {
      const int index = finest->FindNamedSel(selection.c_str());
      ASSERT_GE(index, 0) << selection;
      EXPECT_GT(finest->NamedSel(index).Faces().Size(), 0) << selection;
    }
    if (promise.geometry) {
      const Shape* geometry = model->GeometryLevel();
      EXPECT_GE(geometry->FindNamedSel("component01"), 0);
      EXPECT_GT(geometry->NFaces(), 0);
    }
    // Memory points where the description puts them.
    for (const std::string& point : promise.points) {
      const Shape* memory = model->GetLevelLocked(model->FindMemoryLevel());
      EXPECT_GE(memory->FindNamedSel(point.c_str()), 0) << point;
    }
    // The driver's view: the finest level's faces and proxies, with its own points.
    const int pilot = model->FindLevelByResolution(1100.0f);
    ASSERT_EQ(pilot >= 0, promise.pilotView);
    // The views from the seats: the finest level's faces and proxies, and the interior parts
    // as well (only there).
    const int cargo = model->FindLevelByResolution(1200.0f);
    ASSERT_EQ(cargo >= 0, promise.cargoView);
    const int gunner = model->FindLevelByResolution(1000.0f);
    ASSERT_EQ(gunner >= 0, promise.gunnerView);
    for (const int seat : {pilot, cargo, gunner}) {
      if (seat < 0) continue;
      const Shape* view = model->GetLevelLocked(seat);
      if (!promise.exterior.empty()) {
        // The parts left out there: none of their own selections' faces.
        for (const std::string& selection : promise.exterior) {
          const int index = view->FindNamedSel(selection.c_str());
          const bool shared = promise.interior.count(selection) > 0;
          if (index >= 0 && !shared) {
            EXPECT_LT(view->NamedSel(index).Faces().Size(), finest->NamedSel(finest->FindNamedSel(selection.c_str())).Faces().Size())
                << selection;
          }
        }
      } else if (promise.interior.empty()) {
        EXPECT_EQ(view->NFaces(), finest->NFaces());
      } else {
        EXPECT_GT(view->NFaces(), finest->NFaces());
      }
      // Each proxy on the bone its seat placement names (else the one of every level).
      for (int k = 0; k < view->Proxies().Size() && k < static_cast<int>(promise.seatProxyBones.size()); k++) {
        const int bone = view->Proxies()[k]->bone;
        const std::string& want = promise.seatProxyBones[static_cast<size_t>(k)];
        if (want.empty()) {
          EXPECT_EQ(bone, -1) << "proxy " << k;
        } else {
          ASSERT_NE(model->GetSkeleton(), nullptr);
          ASSERT_GE(bone, 0) << "proxy " << k;
          EXPECT_EQ(Lower(model->GetSkeleton()->GetBone(bone).CStr()), want) << "proxy " << k;
        }
      }
      for (const std::string& selection : promise.interior) {
        const int index = view->FindNamedSel(selection.c_str());
        ASSERT_GE(index, 0) << selection;
        EXPECT_GT(view->NamedSel(index).Faces().Size(), 0) << selection;
        EXPECT_LT(finest->FindNamedSel(selection.c_str()), 0) << selection;
      }
    }
    if (promise.pilotView) {
      const Shape* view = model->GetLevelLocked(pilot);
      EXPECT_EQ(view->Proxies().Size(), promise.proxies);
      for (const std::string& point : promise.pilotPoints) {
        const int sel = view->FindNamedSel(point.c_str());
        ASSERT_GE(sel, 0) << point;
        EXPECT_EQ(view->NamedSel(sel).Points().Size(), 1) << point;
      }
    }
    // Moved by the graphics card through a skeleton, on the processor, or not at all.
    EXPECT_EQ(model->ModelKind(), !promise.bones.empty() ? 2 : promise.animated ? 1 : 0);
    // The skeleton with its bones.
    if (promise.bones.empty()) {
      EXPECT_EQ(model->GetSkeleton(), nullptr);
    } else {
      ASSERT_NE(model->GetSkeleton(), nullptr);
      ASSERT_EQ(model->GetSkeleton()->NBones(), static_cast<int>(promise.bones.size()));
      std::set<std::string> loaded;
      for (int b = 0; b < model->GetSkeleton()->NBones(); b++) loaded.insert(model->GetSkeleton()->GetBone(b).CStr());
      for (const std::string& bone : promise.bones) EXPECT_TRUE(loaded.count(bone)) << bone;
    }
    // Each proxy moves with the bone its description names, in every visual level.
    for (size_t i = 0; i < promise.lods.size(); i++) {
      const Shape* level = model->GetLevelLocked(static_cast<int>(i));
      for (int k = 0; k < level->Proxies().Size() && k < static_cast<int>(promise.proxyBones.size()); k++) {
        const int bone = level->Proxies()[k]->bone;
        const std::string& want = promise.proxyBones[static_cast<size_t>(k)];
        if (want.empty()) {
          EXPECT_EQ(bone, -1) << "proxy " << k;
        } else {
          ASSERT_NE(model->GetSkeleton(), nullptr);
          ASSERT_GE(bone, 0) << "proxy " << k;
          ASSERT_LT(bone, model->GetSkeleton()->NBones());
          EXPECT_EQ(Lower(model->GetSkeleton()->GetBone(bone).CStr()), want) << "proxy " << k;
        }
      }
    }
    EXPECT_EQ(log_.Reports().size(), 0u);
  }
}

// Each section carries the square metres one whole texture covers on it (its area over its
// texture area), which sets the texture detail it asks for at a distance: a box mapped with a
// repeat of 2 m covers 4 m² a texture, one with a repeat of 0.5 m a quarter of a square metre.
TEST_F(ModelBuild, SectionsCarryTheAreaTheirTextureCovers) {
  const fs::path description = dir_.WriteFile("repeat.txt",
                                              "lods 1\n"
                                              "texture coarse #(argb,8,8,3)color(1,0,0,1)\n"
                                              "texture fine #(argb,8,8,3)color(0,1,0,1)\n"
                                              "part box coarse size 4 2 6 uv 2\n"
                                              "part box fine size 1 3 1 at 5 0 0 uv 0.5\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "repeat.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "repeat.t3d", false)) << Joined(log_.Logs()) << Joined(log_.Reports());
  const Shape* level = model->GetLevelLocked(0);
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->NSections(), 2);
  std::vector<float> areas;
  for (const ShapeSection& section : level->Sections()) areas.push_back(section.areaOverTex[0]);
  std::sort(areas.begin(), areas.end());
  EXPECT_NEAR(areas[0], 0.25f, 0.0025f);
  EXPECT_NEAR(areas[1], 4.0f, 0.04f);
}

// The fire geometry's boxes keep their parts' textures, each component its own (what shots read
// of the surface they meet); the geometry level's boxes stay untextured, as does the box of a
// part without a texture.
TEST_F(ModelBuild, FireGeometryBoxesKeepTheirPartsTextures) {
  const fs::path description = dir_.WriteFile("target.txt",
                                              "lods 1\n"
                                              "texture stone #(argb,8,8,3)color(0.5,0.5,0.5,1)\n"
                                              "texture mesh #(argb,8,8,3)color(0,0,0,1)\n"
                                              "part box stone size 4 2 0.4 at 0 1 0 geo\n"
                                              "part box mesh size 4 1 0.05 at 0 2.5 0 geo\n"
                                              "part box - size 1 1 1 at 0 4 0 geo\n"
                                              "geometry\n"
                                              "fire\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "target.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "target.t3d", false)) << Joined(log_.Logs()) << Joined(log_.Reports());
  const auto names = [&](int level) {
    std::vector<std::string> out;
    const ConvexComponents* components = model->GetConvexComponents(level);
    if (!components) return out;
    for (int i = 0; i < components->Size(); i++) {
      const Texture* texture = (*components)[i]->GetTexture();
      out.emplace_back(texture ? texture->GetName().CStr() : "-");
    }
    return out;
  };
  EXPECT_EQ(names(model->FindFireGeometryLevel()),
            (std::vector<std::string>{"#(argb,8,8,3)color(0.5,0.5,0.5,1)", "#(argb,8,8,3)color(0,0,0,1)", "-"}));
  EXPECT_EQ(names(model->FindGeometryLevel()), (std::vector<std::string>{"-", "-", "-"}));
}

// "geometry corners": each box of the geometry level is its 8 corners alone, shared by its six
// sides, corner K (bit 0: +x, bit 1: +y, bit 2: +z) of component NN a one-vertex selection
// "cornerNN_K"; the component is still a closed convex box. The fire geometry keeps boxes of
// their own side corners and no corner selections.
// With "turned" the model is turned round about the up axis: x and z negated, corner K where
// the unturned model has it. "component N" numbers a box in the geometry level.
TEST_F(ModelBuild, GeometryCornersAreSharedOneVertexSelections) {
  for (const bool turned : {false, true}) {
  SCOPED_TRACE(turned ? "turned" : "as described");
  const std::string file = turned ? "turned.txt" : "capsule.txt";
  const fs::path description = dir_.WriteFile(file,
                                              std::string("lods 1\n"
                                              "part box - size 0.5 0.5 0.5 at 3 2 1 geo component 2\n"
                                              "part box - size 2 1 4 at 0 0.5 0 geo component 1\n"
                                              "geometry corners\n"
                                              "fire\n") + (turned ? "turned\n" : ""));
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / (turned ? "turned.t3d" : "capsule.t3d"));
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, file.c_str(), false)) << Joined(log_.Logs()) << Joined(log_.Reports());
  const Shape* geometry = model->GeometryLevel();
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->NVertices(), 16);
  const float turn = turned ? -1.0f : 1.0f;
  const ConvexComponents* components = model->GetConvexComponents(model->FindGeometryLevel());
  ASSERT_TRUE(components != nullptr);
  ASSERT_EQ(components->Size(), 2);
  struct Box {
    Vector3 low, high;
  };
  const Box boxes[2] = {{Vector3(-1, 0, -2), Vector3(1, 1, 2)}, {Vector3(2.75f, 1.75f, 0.75f), Vector3(3.25f, 2.25f, 1.25f)}};
  for (int c = 0; c < 2; c++) {
    SCOPED_TRACE(c);
    const ConvexComponent* numbered = nullptr;
    char componentName[32];
    std::snprintf(componentName, sizeof(componentName), "component%02d", c + 1);
    for (int i = 0; i < components->Size(); i++) {
      if (Lower((*components)[i]->GetName().CStr()) == componentName) numbered = (*components)[i];
    }
    ASSERT_NE(numbered, nullptr) << componentName;
    const ConvexComponent& component = *numbered;
    EXPECT_EQ(component.Points().Size(), 8);
    EXPECT_EQ(component.NFaces() > 0, true);
    const Box& box = boxes[c];
    for (int k = 0; k < 8; k++) {
      char name[32];
      std::snprintf(name, sizeof(name), "corner%02d_%d", c + 1, k);
      const int sel = geometry->FindNamedSel(name);
      ASSERT_GE(sel, 0) << name;
      ASSERT_EQ(geometry->NamedSel(sel).Points().Size(), 1) << name;
      const Vector3 at = geometry->Pos(geometry->NamedSel(sel).Points()[0]);
      EXPECT_NEAR(at.x, turn * ((k & 1) ? box.high.x : box.low.x), 1e-4f) << name;
      EXPECT_NEAR(at.y, (k & 2) ? box.high.y : box.low.y, 1e-4f) << name;
      EXPECT_NEAR(at.z, turn * ((k & 4) ? box.high.z : box.low.z), 1e-4f) << name;
    }
    // Closed and turned outward: its centre inside, a point past each side outside.
    Vector3 centre = (box.low + box.high) * 0.5f;
    centre = Vector3(turn * centre.x, centre.y, turn * centre.z);
    EXPECT_TRUE(component.IsInside(geometry->FacePlanes(), centre));
    const Vector3 size = box.high - box.low;
    for (const Vector3& out : {Vector3(size.x, 0, 0), Vector3(0, size.y, 0), Vector3(0, 0, size.z)}) {
      EXPECT_FALSE(component.IsInside(geometry->FacePlanes(), centre + out));
      EXPECT_FALSE(component.IsInside(geometry->FacePlanes(), centre - out));
    }
  }
  EXPECT_FALSE(log_.AnyContains("Strange convex")) << Joined(log_.Logs());
  const Shape* fire = model->GetLevelLocked(model->FindFireGeometryLevel());
  ASSERT_NE(fire, nullptr);
  EXPECT_EQ(fire->NVertices(), 48);
  EXPECT_LT(fire->FindNamedSel("corner01_0"), 0);
  }
}

// A selection named by "sections" gets sections of its own, split from the other faces of the
// same texture, and lists them; without the key a texture's faces stay one section and the
// selection lists none.
TEST_F(ModelBuild, SelectionsWithSectionsOfTheirOwnListThem) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own);
    const fs::path description = dir_.WriteFile("painted.txt", std::string("lods 1\n"
                                                                           "texture paint #(argb,8,8,3)color(1,0,0,1)\n"
                                                                           "part box paint size 1 1 1 sel paint\n"
                                                                           "part box paint size 1 1 1 at 3 0 0 sel wheel\n") +
                                                                   (own ? "sections paint\n" : ""));
    std::string errors;
    ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
    const std::string bytes = ReadAll(dir_.Path() / "out" / "painted.t3d");
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Ref<LODShape> model = new LODShape;
    ASSERT_TRUE(model->Load(in, "painted.t3d", false)) << Joined(log_.Logs()) << Joined(log_.Reports());
    const Shape* level = model->GetLevelLocked(0);
    ASSERT_NE(level, nullptr);
    const int paint = level->FindNamedSel("paint");
    const int wheel = level->FindNamedSel("wheel");
    ASSERT_GE(paint, 0);
    ASSERT_GE(wheel, 0);
    EXPECT_EQ(level->NamedSel(wheel).Sections().Size(), 0);
    if (!own) {
      EXPECT_EQ(level->NSections(), 1);
      EXPECT_EQ(level->NamedSel(paint).Sections().Size(), 0);
      continue;
    }
    ASSERT_EQ(level->NSections(), 2);
    ASSERT_EQ(level->NamedSel(paint).Sections().Size(), 1);
    // The listed section holds the painted box's faces: half of the two equal boxes'.
    const ShapeSection& listed = level->Sections()[level->NamedSel(paint).Sections()[0]];
    const ShapeSection& other = level->Sections()[1 - level->NamedSel(paint).Sections()[0]];
    EXPECT_GT(listed.end - listed.beg, 0);
    EXPECT_EQ(listed.end - listed.beg, other.end - other.beg);
  }
}

// The sky's shapes are seen from inside: a dome's and an open band's faces wind the other way
// round from a box's (their normals still point outward, so the sun lights the dome on its own
// side), and the band has no caps. A sprite
// is one square facing up with the texture's corners on its corners.
TEST_F(ModelBuild, InsidePartsRingsAndSprites) {
  struct Written {
    const char* name;
    const char* part;
  } written[] = {{"box", "part box - size 2 2 2"},
                 {"dome", "part sphere - radius 5 segments 12 inside"},
                 {"band", "part ring - profile 4 -1 4 1 segments 8 inside"},
                 {"sprite", "part sprite - size 2 0 2"}};
  std::vector<std::string> names;
  for (const Written& w : written)
    names.push_back(dir_.WriteFile(std::string(w.name) + ".txt", std::string("lods 1\n") + w.part + "\n").string());
  std::string errors;
  ASSERT_EQ(Run(names, &errors), 0) << errors;
  std::vector<Ref<LODShape>> models;
  for (const Written& w : written) {
    const std::string bytes = ReadAll(dir_.Path() / "out" / (std::string(w.name) + ".t3d"));
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    models.push_back(new LODShape);
    ASSERT_TRUE(models.back()->Load(in, "test.t3d", false)) << w.name;
  }
  // Each face's winding normal against the direction from the centre to the face: the box
  // gives the sign of a face seen from outside.
  auto facing = [](const Shape& level) {
    std::vector<float> signs;
    const FaceData& faces = *level.GetFaces();
    for (int i = 0, offset = 0; i < faces.FaceCount(); i++, offset = faces.Next(offset)) {
      Vector3 mean(0, 0, 0);
      for (int k = 0; k < faces.VertexCount(offset); k++) mean += level.Pos(faces.Vertex(offset, k));
      signs.push_back(Face::NormalNewell(level, offset).DotProduct(mean));
    }
    return signs;
  };
  const std::vector<float> box = facing(*models[0]->GetLevelLocked(0));
  ASSERT_EQ(box.size(), 12u);
  const float outside = box[0] > 0 ? 1.0f : -1.0f;
  for (float s : box) EXPECT_GT(s * outside, 0.0f);
  for (int m = 1; m <= 2; m++) {
    SCOPED_TRACE(written[m].name);
    const Shape& level = *models[static_cast<size_t>(m)]->GetLevelLocked(0);
    const std::vector<float> signs = facing(level);
    ASSERT_FALSE(signs.empty());
    for (float s : signs) EXPECT_LT(s * outside, 0.0f);
    for (int v = 0; v < level.NVertices(); v++) EXPECT_GT(level.Norm(v).DotProduct(level.Pos(v)), 0.0f) << v;
  }
  EXPECT_EQ(models[2]->GetLevelLocked(0)->NFaces(), 16);  // 8 quads of the band, no caps

  const Shape& sprite = *models[3]->GetLevelLocked(0);
  ASSERT_EQ(sprite.NVertices(), 4);
  ASSERT_EQ(sprite.NFaces(), 2);
  const FaceData& faces = *sprite.GetFaces();
  for (int i = 0, offset = 0; i < 2; i++, offset = faces.Next(offset)) {
    const Vector3 n = Face::NormalNewell(sprite, offset);
    EXPECT_GT(n.y * outside, 0.0f);  // faces up, as a box's top does
  }
  for (int v = 0; v < 4; v++) {
    SCOPED_TRACE(v);
    EXPECT_FLOAT_EQ(std::abs(sprite.Pos(v).x), 1.0f);
    EXPECT_FLOAT_EQ(sprite.Pos(v).y, 0.0f);
    EXPECT_NEAR(sprite.U(v), sprite.Pos(v).x > 0 ? 1.0f : 0.0f, 1e-3f);
    EXPECT_NEAR(sprite.V(v), sprite.Pos(v).z > 0 ? 1.0f : 0.0f, 1e-3f);
  }
}

// A "quads" part keeps each side of its box one face of four corners, facing out, so that a
// selection whose faces carry text (a number plate) has one face a side; the sections cover
// the longer records, and the shadow volume still gets triangles.
TEST_F(ModelBuild, QuadPartsKeepTheirSidesWholeAndTheShadowSplitsThem) {
  const std::string name = dir_.WriteFile("plate.txt",
                                          "lods 1\n"
                                          "texture m #(argb,8,8,3)color(0.5,0.5,0.5,1)\n"
                                          "part box m size 0.52 0.12 0.02 sel plate quads\n"
                                          "part box m size 1 1 1 at 0 -1 0\n"
                                          "shadow\n")
                                 .string();
  std::string errors;
  ASSERT_EQ(Run({name}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "plate.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "plate.t3d", false));
  const Shape& level = *model->GetLevelLocked(0);
  const FaceData& faces = *level.GetFaces();
  ASSERT_EQ(faces.FaceCount(), 6 + 12);
  // Each face's winding against the direction from its box's centre: the quads wind as the
  // other box's triangles do.
  int quads = 0;
  std::set<int> windings;
  for (int i = 0, offset = 0; i < faces.FaceCount(); i++, offset = faces.Next(offset)) {
    Vector3 mean(0, 0, 0);
    const int n = faces.VertexCount(offset);
    for (int k = 0; k < n; k++) mean += level.Pos(faces.Vertex(offset, k));
    mean = mean * (1.0f / float(n));
    if (n == 4) {
      ++quads;
    } else {
      EXPECT_EQ(n, 3) << i;
      mean.y += 1.0f;
    }
    windings.insert(Face::NormalNewell(level, offset).DotProduct(mean) > 0 ? 1 : -1);
  }
  EXPECT_EQ(quads, 6);
  EXPECT_EQ(windings.size(), 1u);
  // The plate selection holds the six sides, and the sections run over every face.
  const int plate = level.FindNamedSel("plate");
  ASSERT_GE(plate, 0);
  AutoArray<int> offsets;
  level.NamedSel(plate).GetFaceOffsets(level, offsets);
  EXPECT_EQ(offsets.Size(), 6);
  ASSERT_GT(level.NSections(), 0);
  EXPECT_EQ(level.Sections()[0].beg, 0);
  EXPECT_EQ(level.Sections()[level.NSections() - 1].end, faces.Bytes());
  for (int k = 1; k < level.NSections(); k++) EXPECT_EQ(level.Sections()[k].beg, level.Sections()[k - 1].end);

  const int shadowLevel = model->FindLevelByResolution(10000.0f);
  ASSERT_GE(shadowLevel, 0);
  const Shape& shadow = *model->GetLevelLocked(shadowLevel);
  const FaceData& shadowFaces = *shadow.GetFaces();
  ASSERT_EQ(shadowFaces.FaceCount(), 12 + 12);
  for (int i = 0, offset = 0; i < shadowFaces.FaceCount(); i++, offset = shadowFaces.Next(offset))
    EXPECT_EQ(shadowFaces.VertexCount(offset), 3) << i;
}

// A memory point goes with the bone it names (a hand point with the hand), and without one with
// the skeleton's first bone, so posing the skeleton moves the points as it moves the body. The
// skeleton orders its bones parent before children, each parent's children together: the eye
// listed after the hand stands before the arm there, and the points still find their bones.
TEST_F(ModelBuild, MemoryPointsAreBoundToTheirBones) {
  const fs::path description = dir_.WriteFile(
      "posed.txt",
      "lods 1\nskeleton s\nbone root\nbone head root\nbone arm root\nbone hand arm\nbone eye head\n"
      "part box - size 1 1 1 bone arm\n"
      "point free 0 0 0\npoint grip 0 1 0 bone hand\npoint elbow 0 2 0 bone arm\npoint look 0 3 0 bone eye\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "posed.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "posed.t3d", false));
  ASSERT_GE(model->FindMemoryLevel(), 0);
  const Shape& memory = *model->GetLevelLocked(model->FindMemoryLevel());
  ASSERT_NE(memory.GetData(), nullptr);
  for (const auto& [point, bone] :
       {std::pair{"free", "root"}, {"grip", "hand"}, {"elbow", "arm"}, {"look", "eye"}}) {
    SCOPED_TRACE(point);
    const int sel = memory.FindNamedSel(point);
    ASSERT_GE(sel, 0);
    ASSERT_EQ(memory.NamedSel(sel).Points().Size(), 1);
    const int vertex = memory.NamedSel(sel).Points()[0];
    ASSERT_LT(vertex, memory.GetData()->boneWeights.Size());
    const VertexBoneWeights& weights = memory.GetData()->boneWeights[vertex];
    ASSERT_EQ(weights.count, 1);
    EXPECT_EQ(weights.entries[0].weight, 255);
    const int skeletonBone = memory.GetSkeletonIndex(weights.entries[0].bone);
    ASSERT_GE(skeletonBone, 0);
    EXPECT_EQ(std::string(model->GetSkeleton()->GetBone(skeletonBone).CStr()), bone);
  }
}

// A soldier's own view (1100): his weapon proxy where "seatproxy" puts it, on that bone, while
// the other levels keep it where the proxy line does; the exterior parts (his helmet) are left
// out there and the interior ones (the arms before his eyes) are only there.
TEST_F(ModelBuild, TheViewsFromTheSeatsPlaceTheirProxiesAndPartsOfTheirOwn) {
  const fs::path description = dir_.WriteFile(
      "held.txt",
      "lods 1 2\nskeleton seatviews\nbone root\nbone spine root\n"
      "part box - size 0.4 1 0.3 at 0 1 0 bone spine sel body\n"
      "part box - size 0.3 0.1 0.3 at 0 1.8 0 bone spine sel helmet exterior\n"
      "part box - size 0.1 0.1 0.4 at 0.1 1.4 0.4 bone spine sel viewarms interior\n"
      "proxy gun 0.25 0.95 0.2\nproxy bag 0 0.9 -0.2 bone spine\n"
      "seatproxy gun 0.1 1.6 0.6 90 bone spine\npilotview\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "held.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "held.t3d", false));
  const int pilot = model->FindLevelByResolution(1100.0f);
  ASSERT_GE(pilot, 0);
  ASSERT_NE(model->GetSkeleton(), nullptr);
  auto boneName = [&](int bone) { return bone < 0 ? std::string() : Lower(model->GetSkeleton()->GetBone(bone).CStr()); };
  for (const int level : {0, 1, pilot}) {
    SCOPED_TRACE(level);
    const Shape* shape = model->GetLevelLocked(level);
    ASSERT_EQ(shape->Proxies().Size(), 2);
    const ProxyObject& gun = *shape->Proxies()[0];
    const ProxyObject& bag = *shape->Proxies()[1];
    const Vector3 at = gun.transform.Position();
    if (level == pilot) {
      EXPECT_NEAR(at.x, 0.1f, 1e-5f);
      EXPECT_NEAR(at.y, 1.6f, 1e-5f);
      EXPECT_NEAR(at.z, 0.6f, 1e-5f);
      EXPECT_NEAR(gun.transform.Direction().x, 1.0f, 1e-5f);  // turned by its heading
      EXPECT_EQ(boneName(gun.bone), "spine");
    } else {
      EXPECT_NEAR(at.x, 0.25f, 1e-5f);
      EXPECT_NEAR(at.y, 0.95f, 1e-5f);
      EXPECT_NEAR(at.z, 0.2f, 1e-5f);
      EXPECT_NEAR(gun.transform.Direction().z, 1.0f, 1e-5f);
      EXPECT_EQ(gun.bone, -1);
    }
    // A proxy without a seat placement sits alike everywhere.
    EXPECT_NEAR(bag.transform.Position().z, -0.2f, 1e-5f);
    EXPECT_EQ(boneName(bag.bone), "spine");
    EXPECT_EQ(shape->FindNamedSel("helmet") >= 0, level != pilot);
    EXPECT_EQ(shape->FindNamedSel("viewarms") >= 0, level == pilot);
    EXPECT_GE(shape->FindNamedSel("body"), 0);
  }
}

// A building's path level: its named points, and triangles whose edges the AI walks.
TEST_F(ModelBuild, PathPointsAndFacesMakeThePathLevel) {
  const fs::path description = dir_.WriteFile(
      "walked.txt",
      "lods 1\npart box - size 4 3 4\n"
      "pathpoint In1 0 0 -3\npathpoint Pos1 1 0 1\npathpoint inner 0 0 0\npathpoint ActionBegin1 -1 0 1\n"
      "pathface In1 inner Pos1\npathface inner ActionBegin1 Pos1\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "walked.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "walked.t3d", false));
  ASSERT_GE(model->FindPaths(), 0);
  const Shape& paths = *model->GetLevelLocked(model->FindPaths());
  ASSERT_EQ(paths.NVertices(), 4);
  const int in1 = paths.PointIndex("in1");
  ASSERT_GE(in1, 0);
  EXPECT_NEAR(paths.Pos(in1).z, -3.0f, 1e-5f);
  EXPECT_GE(paths.PointIndex("pos1"), 0);
  EXPECT_GE(paths.FindNamedSel("actionbegin1"), 0);
  ASSERT_NE(paths.GetFaces(), nullptr);
  int faces = 0;
  for (int o = 0; o < paths.GetFaces()->Bytes(); o = paths.GetFaces()->Next(o)) {
    EXPECT_EQ(paths.GetFaces()->VertexCount(o), 3);
    faces++;
  }
  EXPECT_EQ(faces, 2);
}

// The model's inertia is its mass spread over the geometry level's points, about the centre of
// mass: a body's spin from a torque depends on it, so an 8 t box must not turn like a 1 kg one.
TEST_F(ModelBuild, TheInertiaIsTheMassSpreadOverTheGeometryPoints) {
  const fs::path description =
      dir_.WriteFile("heavy.txt", "mass 8000\nlods 1\npart box - size 2 1 4 geo\ngeometry\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "heavy.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "heavy.t3d", false));
  EXPECT_FLOAT_EQ(model->Mass(), 8000.0f);
  // Mass at the corners (+-1, +-0.5, +-2): Ixx = m (0.25 + 4), Iyy = m (1 + 4), Izz = m (1 + 0.25).
  const float expected[3] = {8000.0f * 4.25f, 8000.0f * 5.0f, 8000.0f * 1.25f};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      EXPECT_NEAR(model->Inertia().Get(i, j), i == j ? expected[i] : 0.0f, 1.0f) << i << j;
      EXPECT_NEAR(model->InvInertia().Get(i, j), i == j ? 1.0f / expected[i] : 0.0f, 1e-7f) << i << j;
    }
  }
}

// A point-lit part keeps the faces of a speck of nanometres and marks every vertex with the
// point-light lighting mode, which both hints carry; dots are vertices alone whose brightness is
// their user value, drawn through one section over no faces.
TEST_F(ModelBuild, PointLitPartsAndDotsCarryTheirClipFlags) {
  const fs::path speck = dir_.WriteFile("speck.txt", "lods 1\npart box - size 0.00000006 0.00000006 0.00000006 pointlight\n");
  const fs::path dots = dir_.WriteFile("dots.txt", "lods 1\ndot 0 0 0 200\ndot 1 0 0 255\n");
  std::string errors;
  ASSERT_EQ(Run({speck.string(), dots.string()}, &errors), 0) << errors;
  const auto load = [&](const char* name) {
    const std::string bytes = ReadAll(dir_.Path() / "out" / name);
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Ref<LODShape> model = new LODShape;
    EXPECT_TRUE(model->Load(in, name, false)) << Joined(log_.Logs()) << Joined(log_.Reports());
    return model;
  };
  {
    Ref<LODShape> model = load("speck.t3d");
    const Shape* level = model->GetLevelLocked(0);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->NFaces(), 12) << "the speck's faces were dropped as degenerate";
    EXPECT_EQ(level->OrHint() & 0xF0000u, 0x80000u);
    EXPECT_EQ(level->AndHint() & 0xF0000u, 0x80000u);
    for (int i = 0; i < level->NVertices(); i++) EXPECT_EQ(level->Clip(i) & 0xF0000u, 0x80000u) << i;
  }
  {
    Ref<LODShape> model = load("dots.t3d");
    const Shape* level = model->GetLevelLocked(0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->NVertices(), 2);
    EXPECT_EQ(level->NFaces(), 0);
    EXPECT_EQ(level->NSections(), 1);
    EXPECT_EQ((level->Clip(0) >> 20) & 0xFFu, 200u);
    EXPECT_EQ((level->Clip(1) >> 20) & 0xFFu, 255u);
    EXPECT_EQ(level->OrHint() & 0x0FF00000u, (200u | 255u) << 20);
  }
}

TEST_F(ModelBuild, BadDescriptionsAreRefusedWithTheirFile) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"part box - size 1 1 1\n", "no lods line"},
      {"lods 1\n", "no part"},
      {"lods 1 1\npart box - size 1 1 1\n", "resolutions rise"},
      {"lods 1\npart pyramid - size 1 1 1\n", "unknown part kind"},
      {"lods 1\npart box wall size 1 1 1\n", "unknown texture wall"},
      {"lods 1\npart box - size 1 1\n", "three numbers"},
      {"lods 1\npart cylinder - segments 2\n", "segments from 3"},
      {"lods 1\nskeleton s\nbone a b\npart box - size 1 1 1\n", "unknown parent bone b"},
      {"lods 1\nskeleton s\nbone a b\nbone b a\npart box - size 1 1 1\n", "bone a is its own ancestor"},
      {"lods 1\npart lathe - segments 8\n", "needs a profile"},
      {"lods 1\npart ring - segments 8\n", "a ring needs a profile"},
      {"lods 1\nskeleton s\nbone a\npart box - size 1 1 1\npoint p 0 0 0 bone b\n", "unknown bone b of point p"},
      {"lods 1\npart box - size 1 1 1\npoint p 0 0 0 bone b\n", "unknown bone b of point p"},
      {"lods 1\npart box - size 1 1 1\npoint p 0 0 0 b\n", "perhaps a bone"},
      {"lods 1\npart box - size 1 1 1\npoint p 0 0 0\npilotview q\n", "unknown point q of the driver's view"},
      {"lods 1\npart box - size 1 1 1\npilotview\npilotview\n", "pilotview given twice"},
      {"lods 1\npart box - size 1 1 1\nseatproxy gun 0 0 0\n", "seatproxy names no proxy given before: gun"},
      {"lods 1\npart box - size 1 1 1\nproxy gun 0 0 0\nseatproxy gun 0 0 0\nseatproxy gun 1 0 0\n",
       "seatproxy given twice for gun"},
      {"lods 1\npart box - size 1 1 1\nproxy gun 0 0 0\nseatproxy gun 0 0\n", "seatproxy takes a name"},
      {"lods 1\nskeleton s\nbone a\npart box - size 1 1 1\nproxy gun 0 0 0\nseatproxy gun 0 0 0 bone b\n",
       "a proxy's bone is one the skeleton names"},
      {"lods 1\npart box - size 1 1 1\nanimated yes\n", "animated takes no value"},
      {"lods 1\npart box - size 1 1 1\npathpoint a 0 0 0\npathface a a b\n", "unknown path point b"},
      {"lods 1\npart box - size 1 1 1\npathpoint a 0 0\n", "pathpoint takes a name and three numbers"},
      {"lods 1\nanimated\nskeleton s\nbone a\npart box - size 1 1 1\n", "a skeleton cannot be animated"},
      {"lods 1\ndot 0 0 0\n", "dot takes three numbers and a value"},
      {"lods 1\ndot 0 0 0 0\n", "a whole number from 1 to 255"},
      {"lods 1\ndot 0 0 0 256\n", "a whole number from 1 to 255"},
      {"lods 1\ndot 0 0 0 9\ngeometry\n", "a model of dots alone has no geometry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path description = dir_.WriteFile("bad.txt", c.text);
    std::string errors;
    EXPECT_EQ(Run({description.string()}, &errors), 1);
    EXPECT_NE(errors.find(c.why), std::string::npos) << errors;
    EXPECT_NE(errors.find("bad.txt"), std::string::npos) << errors;
  }
}

}  // namespace

// The obstacles and plants a soldier or a vehicle meets near the squad's start and the road: the
// low wall a soldier steps over and the ledge he climbs stand at their heights; the soft tree and
// the fence carry the class and the destruction that make them bend or fall, unlike the hard trees.
TEST_F(ModelBuild, TheLowWallTheLedgeTheSoftTreeAndTheFenceStandAsTheyShould) {
  const struct {
    const char* name;
    float height;
    const char* modelClass;
    const char* damage;
  } kCases[] = {{"lowwall.txt", 0.6f, "house", ""},
                {"ledge.txt", 1.0f, "house", ""},
                {"softtree.txt", -1.0f, "treesoft", "tree"},
                {"fence.txt", 1.2f, "house", "tent"},
                {"tree.txt", -1.0f, "treehard", "tree"}};
  std::vector<std::string> names;
  for (const auto& c : kCases) names.push_back(c.name);
  std::string errors;
  ASSERT_EQ(Run(names, &errors), 0) << errors;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = ReadAll(dir_.Path() / "out" / fs::path(c.name).replace_extension(".t3d"));
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Ref<LODShape> model = new LODShape;
    ASSERT_TRUE(model->Load(in, "test.t3d", false)) << Joined(log_.Logs()) << Joined(log_.Reports());
    EXPECT_STREQ(model->GetClassName().CStr(), c.modelClass);
    EXPECT_STREQ(model->GetDestructionType().CStr(), c.damage);
    if (c.height > 0) {
      EXPECT_NEAR(model->Max().y - model->Min().y, c.height, 0.02f);
    }
  }
}

// The forest block spans one land cell, its crown high over its trunks, and its model class
// "forest" makes the landscape stand it as a forest block (bent to the cell's ground); a tree
// stays a single tree.
TEST_F(ModelBuild, TheForestBlockCoversALandCellAndStandsAsAForestBlock) {
  std::string errors;
  ASSERT_EQ(Run({"forest.txt", "tree.txt"}, &errors), 0) << errors;
  for (const char* name : {"forest.t3d", "tree.t3d"}) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadAll(dir_.Path() / "out" / name);
    QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Ref<LODShape> model = new LODShape;
    ASSERT_TRUE(model->Load(in, name, false)) << Joined(log_.Logs()) << Joined(log_.Reports());
    Ref<Object> placed = CreateLandscapeObject(model, 5, ObjectId::Static(1, 1, 5));
    const bool forest = std::string(name) == "forest.t3d";
    EXPECT_EQ(dynamic_cast<ForestPlain*>(placed.GetRef()) != nullptr, forest);
    if (forest) {
      EXPECT_STREQ(model->GetClassName().CStr(), "forest");
      EXPECT_NEAR(model->Max().x - model->Min().x, 48.0f, 0.5f);
      EXPECT_NEAR(model->Max().z - model->Min().z, 48.0f, 0.5f);
      EXPECT_GT(model->Max().y - model->Min().y, 15.0f);
    }
  }
}

namespace {

// The roadway is the "walk" parts' own faces, each run of them with its part's texture: the
// surface the wheels and feet meet there is that texture's (a road's concrete, a yard's mud),
// and a walk part without a texture has none. Parts that are not walked on stay out of it.
TEST_F(ModelBuild, TheRoadwayKeepsTheTextureOfEachWalkedPart) {
  const fs::path description = dir_.WriteFile(
      "yard.txt",
      "lods 1\ntexture concrete samples\\data\\concrete_co.tac\ntexture mud samples\\data\\mud_co.tac\n"
      "part box concrete size 6 0.5 2 at 0 0 0 walk\npart box mud size 2 0.5 2 at 5 0 0 walk\n"
      "part box - size 1 1 1 at 0 3 0 walk\npart box concrete size 1 1 1 at -5 0 0\nroadway\n");
  std::string errors;
  ASSERT_EQ(Run({description.string()}, &errors), 0) << errors;
  const std::string bytes = ReadAll(dir_.Path() / "out" / "yard.t3d");
  QIStrStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
  Ref<LODShape> model = new LODShape;
  ASSERT_TRUE(model->Load(in, "yard.t3d", false));
  ASSERT_GE(model->FindRoadwayLevel(), 0);
  const Shape& roadway = *model->RoadwayLevel();
  // Each face lies on one walked box (its centre tells which: the untextured one stands 3 m up,
  // the mud east of the concrete) and carries that box's texture; twelve triangles a box.
  std::map<std::string, int> facesByTexture;
  const FaceData& faces = *roadway.GetFaces();
  for (const ShapeSection& section : roadway.Sections()) {
    const std::string name = section.texture ? Lower(section.texture->GetName().CStr()) : "-";
    for (int o = section.beg; o < section.end; o = faces.Next(o)) {
      Vector3 centre(0, 0, 0);
      const int n = faces.VertexCount(o);
      for (int k = 0; k < n; k++) centre += roadway.Pos(faces.Vertex(o, k));
      centre = centre * (1.0f / static_cast<float>(n));
      const char* box = centre.y > 1.0f ? "-" : centre.x > 3.5f ? "samples\\data\\mud_co.tac" : "samples\\data\\concrete_co.tac";
      EXPECT_EQ(name, box) << centre.x << " " << centre.y << " " << centre.z;
      facesByTexture[name]++;
    }
  }
  EXPECT_EQ(facesByTexture, (std::map<std::string, int>{
                                {"-", 12}, {"samples\\data\\concrete_co.tac", 12}, {"samples\\data\\mud_co.tac", 12}}));
}

}  // namespace
