// The object drawing jobs: the frame's recorded commands come out in the order the pass created
// the jobs, whether the jobs ran on the micro-job threads or at once on the main thread; level
// cross-fades draw the levels with the alpha of their share; matrix jobs all end before any
// drawing job starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/threads/micro_jobs.hpp"
#include "d3d9/engine_recording.hpp"
#include "entity/object.hpp"
#include "model/lod_shape.hpp"
#include "model/shape.hpp"
#include "render/draw_jobs.hpp"
#include "render/draw_lists.hpp"
#include "render/pass_batch.hpp"
#include "render/lod/shape_level_choice.hpp"
#include "render/lod/sort_object.hpp"
#include "render/scene.hpp"
#include "render_base/texture_bank.hpp"

namespace draw_jobs_test {

using Log = std::vector<std::string>;

// The recording engine, also keeping the alphas of the instances of every instanced draw.
class InstanceRecordingEngine : public EngineRecording {
public:
  void DrawInstances(int context, const Shape& level, const ObjectInstanceInfo* instances, int count,
                     int mode) override {
    EngineRecording::DrawInstances(context, level, instances, count, mode);
    std::ostringstream line;
    for (int i = 0; i < count; i++) line << (i ? " " : "") << instances[i].color.a;
    std::lock_guard<std::mutex> lock(alphasLock_);
    alphas.push_back(line.str());
  }
  // One line per instanced draw: the alphas of its instances in order (the jobs' threads draw
  // at once: read it after they ran).
  std::vector<std::string> alphas;

private:
  std::mutex alphasLock_;
};

// The engine, the published scene, the drawing pool and the threading switch, put back after.
class DrawJobsEnvironment {
public:
  explicit DrawJobsEnvironment(bool threaded, int threads = 3)
      : previousEngine_(TheEngine), previousScene_(TheScene), previousThreaded_(ThreadedDrawing) {
    TheEngine = &engine;
    scene.Init(&engine, nullptr, "", "");
    TheScene = &scene;
    if (threaded) {
      pool.CreateThreads(threads);
      SetDrawJobPool(&pool);
    }
    ThreadedDrawing = threaded;
  }
  ~DrawJobsEnvironment() {
    ThreadedDrawing = previousThreaded_;
    SetDrawJobPool(nullptr);
    pool.Stop();
    TheScene = previousScene_;
    TheEngine = previousEngine_;
  }

  InstanceRecordingEngine engine;
  Scene scene;
  MicroJobManager pool;

private:
  Engine* previousEngine_;
  Scene* previousScene_;
  bool previousThreaded_;
};

constexpr const char* kTexture = "#(argb,8,8,3)color(0.5,0.5,0.5,1)";

// A triangle in one section.
Ref<Shape> MakeLevel() {
  Ref<Shape> level = new Shape;
  level->Data().uv[0].SetRange(0, 0, 1, 1);
  for (const Vector3& p : {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(0, 1, 0)}) {
    level->AddVertex(p, Vector3(0, 1, 0), 0, 0, 0);
  }
  ShapeSection s;
  s.texture = LoadTextureByName(kTexture);
  s.texture->LoadHeaders();
  s.areaOverTex[0] = 1.0f;
  s.end = level->Faces().Add({0, 1, 2});
  level->Sections().Add(s);
  level->RecalculateBounds();
  return level;
}

// A model of `levels` levels named name:0, name:1, ...
Ref<LODShape> MakeModel(EngineRecording& engine, const std::string& name, int levels) {
  Ref<LODShape> model = new LODShape((name + ".p3d").c_str(), 1000.0f);
  for (int i = 0; i < levels; i++) {
    Ref<Shape> level = MakeLevel();
    model->AddShape(level, static_cast<float>(i + 1));
    engine.Name(level.GetRef(), name + ":" + std::to_string(i));
  }
  return model;
}

// One object of the model 20 m ahead, with its draw-list entry.
struct Drawn {
  Ref<Object> object;
  Ref<SortObject> entry;
};
Drawn MakeDrawn(EngineRecording& engine, LODShape* model, const std::string& name, float x, float crossFade = -1) {
  Drawn d;
  d.object = new Object(model, 1, ObjectId(), true);
  engine.Name(d.object.GetRef(), name);
  d.entry = new SortObject();
  d.entry->SetObject(d.object);
  d.entry->shape = model;
  d.entry->position.transform = Matrix4P(M3Identity, Vector3(x, 0, 20));
  d.entry->distance2 = 400.0f + x * x;
  d.entry->crossFade = crossFade;
  return d;
}

// The context a model line names, false for a line without one (the buffer lines).
bool LineContext(const std::string& line, int& context, std::string& name, std::string& rest) {
  std::istringstream in(line);
  std::string word;
  in >> name >> word;
  std::getline(in, rest);
  size_t used = 0;
  try {
    context = std::stoi(word, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == word.size();
}

// The model lines without their context (worker buffers and the immediate stream differ only
// there). The vertex-buffer lines are left out: buffers are made when the jobs are created, not
// recorded.
Log WithoutContext(const Log& calls) {
  Log out;
  for (const std::string& line : calls) {
    if (line.rfind("vb", 0) == 0) continue;
    int context = 0;
    std::string name, rest;
    out.push_back(LineContext(line, context, name, rest) ? name + rest : line);
  }
  return out;
}

// The contexts the model lines name.
std::vector<int> Contexts(const Log& calls) {
  std::vector<int> out;
  for (const std::string& line : calls) {
    int context = 0;
    std::string name, rest;
    if (LineContext(line, context, name, rest)) out.push_back(context);
  }
  return out;
}

// The objects whose meshes were begun, in order.
Log BegunMeshes(const Log& calls) {
  Log out;
  for (const std::string& c : calls) {
    if (c.rfind("beginMesh", 0) == 0) {
      std::istringstream in(c);
      std::string word, context, level, object;
      in >> word >> context >> level >> object;
      out.push_back(level + " " + object);
    }
  }
  return out;
}

// A pass's worth of jobs: single entries (one fading between levels), an instanced run fading
// from level 1 to level 0, shadow volumes alone and instanced, a shadow caster; more single
// entries than workers so that the threads share them.
struct FrameResult {
  Log calls;
  int queuedBeforeRun = 0;
  int jobNumbersUsed = 0;
};
FrameResult DrawFrame(bool threaded) {
  DrawJobsEnvironment env(threaded);
  EngineRecording& engine = env.engine;
  Ref<LODShape> tank = MakeModel(engine, "tank", 2);
  Ref<LODShape> tree = MakeModel(engine, "tree", 2);
  std::vector<Drawn> drawn;
  for (int i = 0; i < 12; i++) drawn.push_back(MakeDrawn(engine, tank, "t" + std::to_string(i), i * 2.0f));
  Drawn fading = MakeDrawn(engine, tank, "fading", -3.0f, 0.5f);
  std::vector<Drawn> run;
  for (int i = 0; i < 3; i++) run.push_back(MakeDrawn(engine, tree, "r" + std::to_string(i), -10.0f - i, 0.25f));
  RefArray<SortObject> runList;
  for (Drawn& d : run) runList.Add(d.entry);

  engine.ClearCalls();
  int jobNumber = 0;
  const DrawParameters dp;
  for (int i = 0; i < 6; i++) DrawEntryJob(jobNumber, drawn[i].entry, drawn[i].object, 0, 0, dp, true);
  DrawEntryJob(jobNumber, fading.entry, fading.object, 1, 0, dp, true);
  DrawInstancedJob(jobNumber, runList, 0, 2, 1, 0, dp);
  DrawShadowJob(jobNumber, drawn[0].entry, drawn[0].object, 1);
  DrawCasterJob(jobNumber, drawn[1].entry, drawn[1].object, 1);
  EXPECT_EQ(QueueInstancedShadowJob(1, jobNumber, runList, 0, 2), -1);
  // No open run: nothing is drawn and the index comes back.
  EXPECT_EQ(QueueInstancedShadowJob(1, jobNumber, runList, -3, 2), -3);
  for (int i = 6; i < 12; i++) DrawEntryJob(jobNumber, drawn[i].entry, drawn[i].object, 0, 0, dp, false);
  FrameResult result;
  result.queuedBeforeRun = QueuedDrawJobs();
  result.jobNumbersUsed = jobNumber;
  env.scene.RunDrawJobs();
  EXPECT_EQ(QueuedDrawJobs(), 0);
  EXPECT_EQ(QueuedMatrixJobs(), 0);
  result.calls = engine.ModelCalls();
  return result;
}

TEST(DrawJobs, ThreadedAndImmediateDrawingRecordTheSameCommandsInJobOrder) {
  const FrameResult immediate = DrawFrame(false);
  const FrameResult threaded = DrawFrame(true);

  // Without workers nothing is queued, no job number is taken and everything goes to the
  // immediate stream.
  EXPECT_EQ(immediate.queuedBeforeRun, 0);
  EXPECT_EQ(immediate.jobNumbersUsed, 0);
  for (int context : Contexts(immediate.calls)) ASSERT_EQ(context, -1);
  // With workers every job was queued under the next number and recorded into a worker's
  // buffer.
  EXPECT_EQ(threaded.queuedBeforeRun, 17);
  EXPECT_EQ(threaded.jobNumbersUsed, 17);
  for (int context : Contexts(threaded.calls)) ASSERT_GE(context, 0);

  ASSERT_FALSE(immediate.calls.empty());
  // Each level's buffer was made once, in both runs, before the jobs drew.
  for (const FrameResult* r : {&immediate, &threaded}) {
    Log made;
    for (const std::string& line : r->calls) {
      if (line.rfind("vbCreate", 0) == 0) made.push_back(line);
    }
    EXPECT_EQ(made, (Log{"vbCreate tank:0 kind=3 option=0", "vbCreate tank:1 kind=3 option=0",
                         "vbCreate tree:1 kind=3 option=0", "vbCreate tree:0 kind=3 option=0"}));
  }
  const Log a = WithoutContext(threaded.calls);
  const Log b = WithoutContext(immediate.calls);
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    ASSERT_EQ(a[i], b[i]) << "line " << i;
  }

  // The order is the order of creation: the six entries, the fading one (old level, then new),
  // the instanced run draws no meshes of its own, then the six last entries.
  const Log meshes = BegunMeshes(immediate.calls);
  const Log expected = {"tank:0 t0",     "tank:0 t1", "tank:0 t2", "tank:0 t3", "tank:0 t4",
                        "tank:0 t5",     "tank:1 fading", "tank:0 fading", "tank:0 t6", "tank:0 t7",
                        "tank:0 t8",     "tank:0 t9", "tank:0 t10", "tank:0 t11"};
  EXPECT_EQ(meshes, expected);
}

// A model animated on the processor is drawn from the engine's one copy of its moved vertices,
// which only the main thread fills: with workers its entry is drawn at once on the main
// context, while the rigid model's goes to a worker.
TEST(DrawJobs, AModelAnimatedOnTheProcessorIsDrawnAtOnceOnTheMainContext) {
  DrawJobsEnvironment env(true);
  EngineRecording& engine = env.engine;
  Ref<LODShape> tank = MakeModel(engine, "tank", 1);
  Ref<LODShape> banner = MakeModel(engine, "banner", 1);
  banner->SetModelKind(1);
  Drawn rigid = MakeDrawn(engine, tank, "rigid", 0.0f);
  Drawn cloth = MakeDrawn(engine, banner, "cloth", 2.0f);
  engine.ClearCalls();
  int jobNumber = 0;
  const DrawParameters dp;
  DrawEntryJob(jobNumber, rigid.entry, rigid.object, 0, 0, dp, true);
  DrawEntryJob(jobNumber, cloth.entry, cloth.object, 0, 0, dp, true);
  EXPECT_EQ(QueuedDrawJobs(), 1);
  env.scene.RunDrawJobs();
  std::vector<std::string> begun;
  for (const std::string& line : engine.ModelCalls()) {
    int context = 0;
    std::string name, rest;
    if (line.rfind("beginMesh", 0) == 0 && LineContext(line, context, name, rest)) {
      begun.push_back(rest.substr(1, rest.find(" flags") - 1) + (context < 0 ? " main" : " worker"));
    }
  }
  EXPECT_EQ(begun, (std::vector<std::string>{"banner:0 cloth main", "tank:0 rigid worker"}));
}

// A cross-fade draws the old level at min((1 - t) x 1.6, 1) and the new one at min(t x 1.6, 1);
// the ends draw only one of them.
TEST(DrawJobs, LevelTransitionDrawsEachLevelWithItsShareOfAlpha) {
  struct Case {
    float t;
    Log expected;
  };
  const Case cases[] = {
      {0.0f, {"modulation 1,1,1,1 factor=1 flag=1", "tank:1"}},
      {1.0f, {"modulation 1,1,1,1 factor=1 flag=1", "tank:0"}},
      {0.5f, {"modulation 1,1,1,0.8 factor=1 flag=1", "tank:1", "modulation 1,1,1,0.8 factor=1 flag=1", "tank:0"}},
      {0.25f, {"modulation 1,1,1,1 factor=1 flag=1", "tank:1", "modulation 1,1,1,0.4 factor=1 flag=1", "tank:0"}},
  };
  for (const Case& c : cases) {
    DrawJobsEnvironment env(false);
    Ref<LODShape> tank = MakeModel(env.engine, "tank", 2);
    Drawn d = MakeDrawn(env.engine, tank, "x", 0.0f, c.t);
    env.engine.ClearCalls();
    int jobNumber = 0;
    DrawEntryJob(jobNumber, d.entry, d.object, 1, 0, DrawParameters(), false);
    Log seen;
    for (const std::string& line : WithoutContext(env.engine.ModelCalls())) {
      if (line.rfind("modulation", 0) == 0) seen.push_back(line);
      if (line.rfind("beginMesh", 0) == 0) seen.push_back(line.substr(10, 6));
    }
    EXPECT_EQ(seen, c.expected) << "t = " << c.t;
  }
}

// A pass of compatible entries: with threaded drawing runs close at 128 instances, each its
// own job; without, one run, drawn in instanced draws of at most 512.
TEST(DrawJobs, RunsCloseAt128WhenThreadedAndDrawInChunksOf512) {
  struct Case {
    bool threaded;
    int entries;
    Log counts;
  };
  const Case cases[] = {
      {true, 300, {"count=128", "count=128", "count=44"}},
      {false, 300, {"count=300"}},
      {false, 600, {"count=512", "count=88"}},
  };
  for (const Case& c : cases) {
    DrawJobsEnvironment env(c.threaded);
    Ref<LODShape> tree = MakeModel(env.engine, "tree", 1);
    tree->GetLevelLocked(0)->SetCanBeInstanced(true);
    std::vector<Drawn> drawn;
    SceneDrawList list;
    for (int i = 0; i < c.entries; i++) {
      drawn.push_back(MakeDrawn(env.engine, tree, "e" + std::to_string(i), 0.1f * i));
      drawn.back().entry->drawnLevel = 0;
      list.Add(drawn.back().entry);
    }
    env.engine.ClearCalls();
    DrawSortedList(env.scene, list, 2);
    Log counts;
    for (const std::string& line : env.engine.ModelCalls()) {
      if (line.rfind("instances", 0) != 0) continue;
      counts.push_back(line.substr(line.find("count=")).substr(0, line.substr(line.find("count=")).find(' ')));
    }
    EXPECT_EQ(counts, c.counts) << c.threaded << " " << c.entries;
    EXPECT_EQ(QueuedDrawJobs(), 0);
  }
}

// An instanced run fading from level 1 to level 3 draws the coarser level 3 first and level 1
// second; equal levels draw once.
TEST(DrawJobs, InstancedRunDrawsTheCoarserLevelFirst) {
  struct Case {
    int from, to;
    Log expected;
  };
  const Case cases[] = {
      {1, 3, {"instances tree:3 count=2", "instances tree:1 count=2"}},
      {3, 1, {"instances tree:3 count=2", "instances tree:1 count=2"}},
      {2, 2, {"instances tree:2 count=2"}},
  };
  for (const Case& c : cases) {
    DrawJobsEnvironment env(false);
    Ref<LODShape> tree = MakeModel(env.engine, "tree", 4);
    Drawn a = MakeDrawn(env.engine, tree, "a", 0.0f, 0.5f);
    Drawn b = MakeDrawn(env.engine, tree, "b", 3.0f, 0.5f);
    RefArray<SortObject> list;
    list.Add(a.entry);
    list.Add(b.entry);
    env.engine.ClearCalls();
    ObjDrawInstanced<1> job(c.to, -1, list, 0, 1, c.from, DrawParameters());
    job.Run(nullptr, -1);
    Log seen;
    for (const std::string& line : WithoutContext(env.engine.ModelCalls())) {
      if (line.rfind("instances", 0) == 0) seen.push_back(line.substr(0, line.find(" mode")));
    }
    EXPECT_EQ(seen, c.expected) << c.from << " -> " << c.to;
    EXPECT_EQ(job.Results()[0], 1);
    EXPECT_EQ(job.Results()[1], c.from == c.to ? 0 : 1);
  }
}

// Counts of the matrix jobs run, and what each drawing job saw when it started.
struct MatrixCounts {
  std::atomic<int> matricesDone{0};
  std::atomic<int> drawsSeeingAll{0};
  std::atomic<int> draws{0};
};

class CountingMatrixJob : public ObjStoreDrawMatrices {
public:
  explicit CountingMatrixJob(MatrixCounts& counts)
      : ObjStoreDrawMatrices(nullptr, nullptr, nullptr, 0, nullptr, -1), counts_(counts) {}
  void Run(IMicroJobContext* context, int worker) override {
    ObjStoreDrawMatrices::Run(context, worker);
    counts_.matricesDone.fetch_add(1);
  }

private:
  MatrixCounts& counts_;
};

class CheckingDrawJob : public ObjDraw<0> {
public:
  CheckingDrawJob(MatrixCounts& counts, int jobNumber, int expected)
      : ObjDraw<0>(0, jobNumber, nullptr, nullptr, 0, DrawParameters()), counts_(counts), expected_(expected) {}
  void Run(IMicroJobContext* context, int worker) override {
    if (counts_.matricesDone.load() == expected_) counts_.drawsSeeingAll.fetch_add(1);
    counts_.draws.fetch_add(1);
    ObjDraw<0>::Run(context, worker);
  }

private:
  MatrixCounts& counts_;
  int expected_;
};

TEST(DrawJobs, MatrixJobsAllEndBeforeTheFirstDrawingJob) {
  DrawJobsEnvironment env(true);
  MatrixCounts counts;
  constexpr int kJobs = 200;
  for (int i = 0; i < kJobs; i++) {
    std::unique_ptr<ObjStoreDrawMatrices> matrix = std::make_unique<CountingMatrixJob>(counts);
    QueueMatrixJob(matrix);
    EXPECT_EQ(matrix, nullptr);
    QueueDrawJob(std::make_unique<CheckingDrawJob>(counts, i, kJobs));
  }
  EXPECT_EQ(QueuedMatrixJobs(), kJobs);
  EXPECT_EQ(QueuedDrawJobs(), kJobs);
  env.scene.RunDrawJobs();
  EXPECT_EQ(counts.matricesDone.load(), kJobs);
  EXPECT_EQ(counts.draws.load(), kJobs);
  EXPECT_EQ(counts.drawsSeeingAll.load(), kJobs);
  // The engine's buffers were started for the pool's threads and the main thread.
  EXPECT_EQ(env.engine.StartedBuffers(), (std::vector<int>{4}));
}

// Without workers a matrix job runs at once and stays the caller's.
TEST(DrawJobs, WithoutWorkersAMatrixJobRunsAtOnce) {
  DrawJobsEnvironment env(false);
  MatrixCounts counts;
  std::unique_ptr<ObjStoreDrawMatrices> matrix = std::make_unique<CountingMatrixJob>(counts);
  QueueMatrixJob(matrix);
  EXPECT_NE(matrix, nullptr);
  EXPECT_EQ(counts.matricesDone.load(), 1);
  EXPECT_EQ(QueuedMatrixJobs(), 0);
}

// An object that writes when its draw state is read, the levels it draws with the target they
// get, and which object posed its bones.
class WatchedObject : public Object {
public:
  WatchedObject(LODShape* shape, std::string name, Log* log)
      : Object(shape, 1, ObjectId(), true), name_(std::move(name)), log_(log) {}
  const ObjectVisualState& RenderVisualState() const override {
    log_->push_back(name_ + " state");
    return Object::RenderVisualState();
  }
  void DrawLevel(int, int level, uint32_t, uint32_t, const DrawParameters&, float lodTarget, float, const Matrix4P&,
                 const ProxyDrawContext*) override {
    log_->push_back(name_ + " draw " + std::to_string(level) + " target=" + std::to_string(static_cast<int>(lodTarget)));
  }
  bool GetBoneMatrices(const ObjectVisualState&, int, Matrix4P* out, int max, int& count) const override {
    log_->push_back(name_ + " poses");
    count = max > 0 ? 1 : 0;
    if (count) out[0] = Matrix4P(M3Identity, VZero);
    return true;
  }

private:
  std::string name_;
  Log* log_;
};

// A drawing job and pass 3 bring the object's draw state up to the frame before they draw, and
// hand the entry's level-of-detail target to the draw.
TEST(DrawJobs, DrawsReadTheObjectsStateFirstAndPassTheEntrysTarget) {
  for (const bool pass3 : {false, true}) {
    DrawJobsEnvironment env(false);
    Ref<LODShape> tank = MakeModel(env.engine, "tank", 2);
    Log log;
    Ref<Object> object = new WatchedObject(tank, "w", &log);
    Ref<SortObject> entry = new SortObject();
    entry->SetObject(object);
    entry->shape = tank;
    entry->position.transform = Matrix4P(M3Identity, Vector3(0, 0, 20));
    entry->drawnLevel = 1;
    entry->lodTarget = 1234.0f;
    if (pass3) {
      SceneDrawLists lists;
      lists.pass3Objects.Add(entry);
      RecordedCommandRange range;
      env.scene.DrawPass3(lists, range, false, 2);
    } else {
      int jobNumber = 0;
      DrawEntryJob(jobNumber, entry, object, 1, 1, DrawParameters(), false);
    }
    EXPECT_EQ(log, (Log{"w state", "w draw 1 target=1234"})) << (pass3 ? "pass 3" : "job");
  }
}

// The bone matrices of a proxy's level are posed by the whole object (the entry's root) and kept
// in the record of the entry's parent; an entry of its own is posed by its object.
TEST(DrawJobs, MatrixJobsArePosedByTheRootAndKeptByTheParent) {
  for (const bool proxy : {true, false}) {
    DrawJobsEnvironment env(false);
    Ref<LODShape> soldier = MakeModel(env.engine, "soldier", 1);
    soldier->SetModelKind(2);
    soldier->GetLevelLocked(0)->SubSkeletonToSkeleton().Add(0);
    Log log;
    Ref<Object> object = new WatchedObject(soldier, "weapon", &log);
    Ref<Object> parent = new WatchedObject(soldier, "parent", &log);
    Ref<Object> root = new WatchedObject(soldier, "root", &log);
    Ref<SortObject> entry = new SortObject();
    entry->SetObject(object);
    entry->shape = soldier;
    Ref<SortObject> parentEntry = new SortObject();
    parentEntry->SetObject(parent);
    if (proxy) {
      entry->SetRoot(root);
      entry->SetParent(parent);
      parent->SetDrawRecord(parentEntry);
    } else {
      object->SetDrawRecord(entry);
    }
    ObjDraw<0> draw(0, 0, entry, object, 0, DrawParameters());
    std::unique_ptr<ObjStoreDrawMatrices> job = CreateMatrixJob(draw, 0);
    ASSERT_NE(job, nullptr) << proxy;
    EXPECT_EQ(job->Skeleton(), proxy ? root.GetRef() : object.GetRef());
    EXPECT_EQ(job->Owner(), proxy ? parent.GetRef() : object.GetRef());
    EXPECT_EQ(job->Entry(), proxy ? parentEntry.GetRef() : entry.GetRef());
    log.clear();
    job->Run(nullptr, -1);
    Log posed;
    for (const std::string& line : log) {
      if (line.find(" poses") != std::string::npos) posed.push_back(line);
    }
    EXPECT_EQ(posed, (Log{proxy ? "root poses" : "weapon poses"})) << proxy;
    parent->SetDrawRecord(nullptr);
    object->SetDrawRecord(nullptr);
  }
}

// A run of shadow volumes is one instanced draw of the run's level, threaded or not; a volume
// drawn alone is drawn in its object's frame.
TEST(DrawJobs, AShadowVolumeRunIsOneInstancedDrawAndALoneOneHasItsFrame) {
  for (const bool threaded : {false, true}) {
    DrawJobsEnvironment env(threaded);
    Ref<LODShape> tree = MakeModel(env.engine, "tree", 2);
    std::vector<Drawn> run;
    RefArray<SortObject> list;
    for (int i = 0; i < 3; i++) {
      run.push_back(MakeDrawn(env.engine, tree, "r" + std::to_string(i), 2.0f * i));
      list.Add(run.back().entry);
    }
    env.engine.ClearCalls();
    int jobNumber = 0;
    EXPECT_EQ(QueueInstancedShadowJob(1, jobNumber, list, 0, 2), -1);
    DrawShadowJob(jobNumber, run[1].entry, run[1].object, 1);
    env.scene.RunDrawJobs();
    Log volumes;
    for (const std::string& line : WithoutContext(env.engine.ModelCalls())) {
      if (line.rfind("shadowVolume", 0) == 0) volumes.push_back(line);
      if (line.rfind("beginObject", 0) == 0) volumes.push_back(line.substr(0, line.find(" lights")));
    }
    EXPECT_EQ(volumes, (Log{"shadowVolumes tree:1 count=3", "beginObject r1 xf=1,0,0|0,1,0|0,0,1|2,0,20",
                            "shadowVolume tree:1"}))
        << threaded;
  }
}

// ---- The batching of a pass's entries into runs

// A model of `levels` levels that draw instanced.
Ref<LODShape> MakeInstancedModel(EngineRecording& engine, const std::string& name, int levels) {
  Ref<LODShape> model = MakeModel(engine, name, levels);
  for (int i = 0; i < levels; i++) model->GetLevelLocked(i)->SetCanBeInstanced(true);
  return model;
}

// What a pass drew, in order: each instanced draw ("instances level count=n") and each object
// drawn alone ("mesh level object").
Log PassDraws(const Log& calls) {
  Log out;
  for (const std::string& line : WithoutContext(calls)) {
    if (line.rfind("instances", 0) == 0) out.push_back(line.substr(0, line.find(" mode")));
    if (line.rfind("beginMesh", 0) == 0) {
      std::istringstream in(line);
      std::string word, level, object;
      in >> word >> level >> object;
      out.push_back("mesh " + level + " " + object);
    }
  }
  return out;
}

// The list through the pass (DrawSortedList), or (direct) every entry handed to the batching
// step with its drawn level, the ones not drawn too.
void DrawList(DrawJobsEnvironment& env, const SceneDrawList& list, bool direct) {
  if (!direct) {
    DrawSortedList(env.scene, list, 2);
    return;
  }
  BatchState state;
  InitBatchState(state, env.scene, list);
  for (int i = 0; i < list.Size(); i++) AddEntryToBatch(state, i, list[i]->drawnLevel, false);
  CloseBatch(state);
  if (PassJobsOnWorkers()) {
    RunPassJobs(env.scene);
  } else {
    env.engine.EndCommandBuffers();
  }
}

// Consecutive entries of one shape and level are one run whatever their visible-instance masks
// and alpha-limit flags; another level or shape closes the run, and an entry that is not drawn
// (level 127) closes it and is not drawn.
TEST(PassBatching, ARunIsConsecutiveEntriesOfOneShapeAndLevel) {
  struct Member {
    const char* model;
    int level;
  };
  struct Case {
    const char* name;
    std::vector<Member> entries;
    Log expected;
  };
  const Case cases[] = {
      {"another level", {{"tree", 0}, {"tree", 0}, {"tree", 0}, {"tree", 1}},
       {"instances tree:0 count=3", "mesh tree:1 e3"}},
      {"not drawn", {{"tree", 0}, {"tree", 0}, {"tree", 127}, {"tree", 0}, {"tree", 0}},
       {"instances tree:0 count=2", "instances tree:0 count=2"}},
      {"another shape", {{"tree", 0}, {"bush", 0}, {"tree", 0}}, {"mesh tree:0 e0", "mesh bush:0 e1", "mesh tree:0 e2"}},
      {"masks and alpha limit", {{"tree", 1}, {"tree", 1}, {"tree", 1}}, {"instances tree:1 count=3"}},
  };
  for (const bool direct : {false, true}) {
    for (const Case& c : cases) {
      DrawJobsEnvironment env(false);
      Ref<LODShape> tree = MakeInstancedModel(env.engine, "tree", 2);
      Ref<LODShape> bush = MakeInstancedModel(env.engine, "bush", 1);
      std::vector<Drawn> drawn;
      SceneDrawList list;
      for (const Member& m : c.entries) {
        const int i = static_cast<int>(drawn.size());
        drawn.push_back(MakeDrawn(env.engine, std::string(m.model) == "tree" ? tree : bush, "e" + std::to_string(i),
                                  2.0f * i));
        drawn.back().entry->drawnLevel = static_cast<int8_t>(m.level);
        // A run's entries may differ in what the run does not draw by.
        drawn.back().entry->fade = i == 1 ? 85 : 255;
        drawn.back().entry->beyondAlphaLimit = i == 2 ? 1 : 0;
        list.Add(drawn.back().entry);
      }
      env.engine.ClearCalls();
      DrawList(env, list, direct);
      EXPECT_EQ(PassDraws(env.engine.ModelCalls()), c.expected) << c.name << (direct ? " (steps)" : " (pass)");
    }
  }
}

// An entry standing for a block of objects counts all of them: with threaded drawing a run
// takes no more entries once it stands for 128 instances; only the objects its mask shows are
// drawn; an instanced draw takes whole entries up to 512 instances.
TEST(PassBatching, RunsCountTheInstancesTheirEntriesStandFor) {
  struct Case {
    bool threaded;
    std::vector<int> blocks;
    uint8_t firstMask;
    Log counts;
  };
  const Case cases[] = {
      {true, {50, 50, 50, 50}, 255, {"instances tree:0 count=150", "instances tree:0 count=50"}},
      {false, {50, 50, 50, 50}, 255, {"instances tree:0 count=200"}},
      {false, {50, 50, 50, 50}, 0x55, {"instances tree:0 count=175"}},
      {false, {150, 150, 150, 150, 150}, 255, {"instances tree:0 count=450", "instances tree:0 count=300"}},
  };
  for (const Case& c : cases) {
    DrawJobsEnvironment env(c.threaded);
    Ref<LODShape> tree = MakeInstancedModel(env.engine, "tree", 1);
    std::vector<std::vector<Ref<Object>>> blocks;
    std::vector<Ref<SortObject>> entries;
    SceneDrawList list;
    for (size_t b = 0; b < c.blocks.size(); b++) {
      blocks.emplace_back();
      for (int k = 0; k < c.blocks[b]; k++) {
        Ref<Object> object = new Object(tree, 1, ObjectId(), true);
        object->SetTransform(Matrix4P(M3Identity, Vector3(0.5f * k, 0, 20.0f + 5.0f * b)));
        blocks.back().push_back(object);
      }
      Ref<SortObject> entry = new SortObject();
      entry->SetObject(blocks.back()[0]);
      entry->shape = tree;
      entry->position.transform = blocks.back()[0]->GetRenderTransform();
      entry->distance2 = 400.0f;
      entry->drawnLevel = 0;
      entry->instanceList = &blocks.back();
      entry->instanceObjects = blocks.back().data();
      entry->firstInstance = 0;
      entry->endInstance = c.blocks[b];
      entry->fade = b == 0 ? c.firstMask : 255;
      entries.push_back(entry);
      list.Add(entry);
    }
    env.engine.ClearCalls();
    DrawSortedList(env.scene, list, 2);
    EXPECT_EQ(PassDraws(env.engine.ModelCalls()), c.counts) << c.threaded << " " << c.blocks.size();
  }
}

// A run fading between two levels draws the coarser level first: each entry at level B with
// min(1, fade x 1.6) and at level A with min(1, (1 - fade) x 1.6); only the second drawing moves
// the fades on, by one step.
TEST(PassBatching, AFadingRunDrawsEachLevelWithItsShareOfAlphaAndMovesTheFadesOnce) {
  DrawJobsEnvironment env(false);
  Ref<LODShape> tree = MakeInstancedModel(env.engine, "tree", 2);
  env.scene.SetLodCrossFadeStep(0.1f);
  Drawn a = MakeDrawn(env.engine, tree, "a", 0.0f, 0.5f);
  Drawn b = MakeDrawn(env.engine, tree, "b", 3.0f, 0.2f);
  RefArray<SortObject> list;
  for (Drawn* d : {&a, &b}) {
    d->entry->transition[0] = 0;
    d->entry->transition[1] = 1;
    d->entry->drawnLevel = 1;
    list.Add(d->entry);
  }
  env.engine.ClearCalls();
  ObjDrawInstanced<1> job(1, -1, list, 0, 1, 0, DrawParameters());
  job.Run(nullptr, -1);
  EXPECT_EQ(PassDraws(env.engine.ModelCalls()), (Log{"instances tree:1 count=2", "instances tree:0 count=2"}));
  EXPECT_EQ(env.engine.alphas, (Log{"0.8 0.32", "0.8 1"}));
  // Towards level B (the drawn level) by one step of 0.1.
  EXPECT_FLOAT_EQ(a.entry->crossFade, 0.6f);
  EXPECT_FLOAT_EQ(b.entry->crossFade, 0.3f);
}

// An object that draws hit marks at its distance (nearer than 40 m) joins no run and takes no
// other entry into its own, whether or not the engine draws marks; nor, under thermal imaging,
// does an object that draws itself in its own way there.
class ThermalObject : public Object {
public:
  explicit ThermalObject(LODShape* shape) : Object(shape, 1, ObjectId(), true) {}
  int ThermalOverride() const override { return 1; }
};

TEST(PassBatching, HitMarksNearbyAndThermalOverridesKeepObjectsOutOfRuns) {
  struct Case {
    const char* name;
    bool thermalObject;
    bool thermalVision;
    float distance2;
    int engineMarks;
    bool oneRun;
  };
  const Case cases[] = {
      {"hit marks at 30 m", false, false, 900.0f, 4, false},
      {"hit marks at 30 m, not drawn by the engine", false, false, 900.0f, 0, false},
      {"hit marks at 45 m", false, false, 2025.0f, 4, true},
      {"thermal override under thermal imaging", true, true, 400.0f, 4, false},
      {"thermal override in plain sight", true, false, 400.0f, 4, true},
  };
  for (const Case& c : cases) {
    DrawJobsEnvironment env(false);
    Ref<LODShape> tree = MakeInstancedModel(env.engine, "tree", 1);
    std::vector<Drawn> drawn;
    SceneDrawList list;
    for (int i = 0; i < 3; i++) {
      drawn.push_back(MakeDrawn(env.engine, tree, "e" + std::to_string(i), 2.0f * i));
      list.Add(drawn.back().entry);
    }
    // The middle entry's object is the special one.
    if (c.thermalObject) {
      drawn[1].object = new ThermalObject(tree);
      env.engine.Name(drawn[1].object.GetRef(), "e1");
      drawn[1].entry->SetObject(drawn[1].object);
    } else {
      drawn[1].object->AddHitMark(Vector3(0, 0, 0), 0.5f);
    }
    for (Drawn& d : drawn) {
      d.entry->drawnLevel = 0;
      d.entry->distance2 = c.distance2;
    }
    env.engine.Answers().maxHitMarks = c.engineMarks;
    env.engine.SetVisionMode(false, c.thermalVision, 1.0f, 0);
    env.engine.ClearCalls();
    DrawSortedList(env.scene, list, 2);
    Log instanced, alone;
    for (const std::string& line : PassDraws(env.engine.ModelCalls())) {
      (line.rfind("instances", 0) == 0 ? instanced : alone).push_back(line);
    }
    if (c.oneRun) {
      EXPECT_EQ(instanced, (Log{"instances tree:0 count=3"})) << c.name;
      EXPECT_TRUE(alone.empty()) << c.name;
    } else {
      EXPECT_TRUE(instanced.empty()) << c.name;
      // Each drawn alone (the hit marks are a second drawing of the object's level).
      alone.erase(std::unique(alone.begin(), alone.end()), alone.end());
      EXPECT_EQ(alone, (Log{"mesh tree:0 e0", "mesh tree:0 e1", "mesh tree:0 e2"})) << c.name;
    }
  }
}

// Levels with face counts, loaded or not; a level that is not loaded cannot be loaded.
class LevelTable : public ShapeLevelProbe {
public:
  LevelTable(std::vector<int> faces, std::vector<bool> ready) : faces_(std::move(faces)), ready_(std::move(ready)) {}
  int LevelCount() const override { return static_cast<int>(faces_.size()); }
  int Faces(int level) const override { return faces_[level]; }
  bool CheckLevelLoaded(int level, bool) override { return ready_[level]; }
  bool IsLevelReady(int level) const override { return ready_[level]; }
  float TextureReadiness(int, float) override { return 1.0f; }

private:
  std::vector<int> faces_;
  std::vector<bool> ready_;
};

// The levels an entry is drawn at: the requested one or the loaded one nearest to it; with
// cross-fading a change of level starts a fade from the steady level (to a finer level: A is the
// new one at fade 1; to a coarser one: B at fade 0); a fade whose level is gone is given up.
TEST(PassBatching, LevelsAreResolvedFromTheLoadedLevelsAndStartOrEndFades) {
  struct Case {
    const char* name;
    int a, b;
    float fade;
    int requested;
    bool crossFade;
    std::vector<bool> ready;
    bool resolved;
    int from, to;
    float fadeAfter;
  };
  const std::vector<bool> all = {true, true, true, true};
  const Case cases[] = {
      {"new entry", -1, -1, -1.0f, 1, false, all, true, 1, 1, -1.0f},
      {"new entry, level not loaded", -1, -1, -1.0f, 1, false, {true, false, true, true}, true, 2, 2, -1.0f},
      {"nothing loaded", -1, -1, -1.0f, 1, true, {false, false, false, false}, false, -1, -1, -1.0f},
      {"steady, finer without fading", 2, 2, -1.0f, 1, false, all, true, 1, 1, -1.0f},
      {"steady, finer", 2, 2, -1.0f, 1, true, all, true, 1, 2, 1.0f},
      {"steady, coarser", 1, 1, -1.0f, 3, true, all, true, 1, 3, 0.0f},
      {"fading", 1, 2, 0.6f, 1, true, all, true, 1, 2, 0.6f},
      {"fading, level gone", 1, 2, 0.6f, 1, true, {true, true, false, true}, true, 3, 3, -1.0f},
      {"fading near the start without fading", 1, 2, 0.2f, 1, false, all, true, 2, 2, -1.0f},
  };
  for (const Case& c : cases) {
    LevelTable shape({800, 400, 200, 100}, c.ready);
    SortObject entry;
    entry.transition[0] = static_cast<int8_t>(c.a);
    entry.transition[1] = static_cast<int8_t>(c.b);
    entry.crossFade = c.fade;
    int from = -5, to = -5;
    EXPECT_EQ(ObjDrawResolveLevels(entry, c.requested, c.crossFade ? kResolveCrossFade : 0, shape, from, to),
              c.resolved)
        << c.name;
    if (!c.resolved) continue;
    EXPECT_EQ(from, c.from) << c.name;
    EXPECT_EQ(to, c.to) << c.name;
    EXPECT_EQ(entry.transition[0], c.from) << c.name;
    EXPECT_EQ(entry.transition[1], c.to) << c.name;
    EXPECT_FLOAT_EQ(entry.crossFade, c.fadeAfter) << c.name;
  }
}

// A fade moves by one step a drawn frame towards the level nearer to the drawn one, and ends
// steady at that level.
TEST(PassBatching, AFadeMovesTowardsTheDrawnLevelAndEndsThere) {
  struct Case {
    int drawn;
    std::vector<float> fades;  // after each frame
    int endA, endB;
  };
  const Case cases[] = {
      {1, {0.8f, -1.0f}, 1, 1},
      {0, {0.2f, -1.0f}, 0, 0},
  };
  for (const Case& c : cases) {
    SortObject entry;
    entry.transition[0] = 0;
    entry.transition[1] = 1;
    entry.crossFade = 0.5f;
    entry.drawnLevel = static_cast<int8_t>(c.drawn);
    for (float expected : c.fades) {
      ObjDrawAdvanceFade(entry, 0.3f);
      EXPECT_FLOAT_EQ(entry.crossFade, expected) << c.drawn;
    }
    EXPECT_EQ(entry.transition[0], c.endA) << c.drawn;
    EXPECT_EQ(entry.transition[1], c.endB) << c.drawn;
    // Steady: nothing moves.
    ObjDrawAdvanceFade(entry, 0.3f);
    EXPECT_FLOAT_EQ(entry.crossFade, -1.0f);
  }
}

}  // namespace draw_jobs_test
