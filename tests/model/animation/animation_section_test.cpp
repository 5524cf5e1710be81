#include "model/animation/animation_section.hpp"

#include <gtest/gtest.h>

#include "animation_fixture.hpp"
#include "model/animation_context.hpp"
#include "support/recording_frame_functions.hpp"

namespace {

// A texture whose data can be marked missing.
class TestTexture : public Texture {
public:
  explicit TestTexture(const char* name, bool loaded = true) : Texture(name), loaded(loaded) {}
  bool HasLoadedMipmap() const override { return loaded; }
  bool loaded;
};

// A model of one level with three sections: "lamp" covers sections 0 and 2, "glass" section 1.
// Section 0 shows frame 0 of a four-frame animated texture, section 1 a plain texture.
struct SectionModel {
  Ref<AnimatedTexture> frames = new AnimatedTexture;
  Ref<Texture> plain = new TestTexture("plain");
  Ref<LODShape> model = new LODShape;
  Shape* level = nullptr;

  SectionModel() {
    for (const char* n : {"f0", "f1", "f2", "f3"}) frames->AddFrame(new TestTexture(n));
    Ref<Shape> l = new Shape;
    l->AddVertex(Vector3(0, 0, 0), Vector3(0, 1, 0), 0, 0, 0);
    for (int i = 0; i < 3; i++) {
      ShapeSection s;
      s.texture = i == 0 ? frames->Get(0) : plain.GetRef();
      l->Sections().Add(s);
    }
    NamedSelection lamp("lamp", IndexSelection(), IndexSelection());
    lamp.Sections().Add(0);
    lamp.Sections().Add(2);
    l->AddNamedSel(lamp);
    NamedSelection glass("glass", IndexSelection(), IndexSelection());
    glass.Sections().Add(1);
    l->AddNamedSel(glass);
    model->AddShape(l, 1.0f);
    level = l;
  }
};

TEST(AnimationSection, HidesShowsAndRetexturesInTheContextOnly) {
  SectionModel m;
  AnimationSection lamp, glass, missing;
  lamp.Init(m.model, "LAMP");
  glass.Init(m.model, "glass");
  missing.Init(m.model, "nothing");
  for (AnimationSection* a : {&lamp, &glass, &missing}) a->InitLevel(m.model, 0);
  EXPECT_EQ(lamp.GetIndex(0), 0);
  EXPECT_EQ(missing.GetIndex(0), -1);

  AnimationContext context;
  missing.HideFaces(context, m.model, 0);
  EXPECT_FALSE(context.HasSections());  // a silent animation copies nothing
  lamp.HideFaces(context, m.model, 0);
  ASSERT_TRUE(context.HasSections());
  Ref<Texture> red = new TestTexture("red");
  glass.SetTexture(context, m.model, 0, red);
  EXPECT_EQ(context.Section(*m.level, 0).special & drawflags::kSectionHidden, drawflags::kSectionHidden);
  EXPECT_EQ(context.Section(*m.level, 1).special & drawflags::kSectionHidden, 0u);
  EXPECT_EQ(context.Section(*m.level, 2).special & drawflags::kSectionHidden, drawflags::kSectionHidden);
  EXPECT_EQ(context.Section(*m.level, 1).texture.GetRef(), red.GetRef());
  // The shared level is untouched.
  for (int i = 0; i < 3; i++) EXPECT_EQ(m.level->Sections()[i].special, 0u);
  EXPECT_EQ(m.level->Sections()[1].texture.GetRef(), m.plain.GetRef());
  // A later call on the same selection wins for the texture; the hidden flag is shared.
  glass.SetTexture(context, m.model, 0, nullptr);
  EXPECT_EQ(context.Section(*m.level, 1).texture.GetRef(), nullptr);
  lamp.ShowFaces(context, m.model, 0);
  EXPECT_EQ(context.Section(*m.level, 0).special, 0u);

  // The next draw starts from the level again.
  AnimationContext next;
  EXPECT_EQ(next.Section(*m.level, 0).special, 0u);
  EXPECT_EQ(lamp.GetTexture(m.model), m.frames->Get(0));
  lamp.DeinitLevel(0);
  EXPECT_EQ(lamp.GetTexture(m.model), nullptr);
}

TEST(AnimatedTexture, PhaseChoosesTheFrameWithTiesToEven) {
  SectionModel m;
  AnimationAnimatedTexture lamp;
  lamp.Init(m.model, "lamp");
  lamp.InitLevel(m.model, 0);
  // n x - 0.5 rounded, ties to even; 0.25, 0.5 and 0.75 are the ties.
  const struct {
    float phase;
    int frame;
  } cases[] = {{0.0f, 0}, {0.3f, 1}, {0.999f, 3}, {1.0f, 3}, {2.0f, 3}, {-1.0f, 0},
               {0.25f, 0}, {0.5f, 2}, {0.75f, 2}, {0.375f, 1}};
  for (const auto& c : cases) {
    AnimationContext context;
    lamp.SetPhase(context, m.model, 0, c.phase);
    EXPECT_EQ(context.Section(*m.level, 0).texture.GetRef(), m.frames->Get(c.frame)) << c.phase;
    // A texture of one frame keeps its texture.
    EXPECT_EQ(context.Section(*m.level, 2).texture.GetRef(), m.plain.GetRef());
  }
}

// A level whose first section is marked as showing an animated texture shows the frame of the
// phase there (smoke puffs); unmarked, or at the frame it already shows, the context is left
// as it was.
TEST(AnimatedTexture, AMarkedFirstSectionShowsTheFrameOfThePhase) {
  SectionModel m;
  {
    AnimationContext context;
    ShowAnimatedTextureFrame(context, *m.level, 0.6f);
    EXPECT_FALSE(context.HasSections());
  }
  m.level->Sections()[0].special |= 0x10000;
  struct Case {
    float phase;
    int frame;
  };
  for (const Case& c : {Case{0.6f, 2}, Case{0.99f, 3}, Case{0.1f, 0}}) {
    AnimationContext context;
    ShowAnimatedTextureFrame(context, *m.level, c.phase);
    EXPECT_EQ(ContextSection(&context, *m.level, 0).texture.GetRef(), m.frames->Get(c.frame)) << c.phase;
    EXPECT_EQ(ContextSection(&context, *m.level, 1).texture.GetRef(), m.plain.GetRef());
    EXPECT_EQ(context.HasSections(), c.frame != 0) << c.phase;
  }
  EXPECT_EQ(m.level->Sections()[0].texture.GetRef(), m.frames->Get(0));
}

TEST(AnimatedTexture, FramesOutsideTheTextureChangeNothingAndReadyFramesAreNearest) {
  SectionModel m;
  AnimationAnimatedTexture lamp;
  lamp.Init(m.model, "lamp");
  lamp.InitLevel(m.model, 0);
  AnimationContext none;
  lamp.SetFrame(none, m.model, 0, 4);
  EXPECT_FALSE(none.HasSections());
  EXPECT_EQ(none.Section(*m.level, 0).texture.GetRef(), m.frames->Get(0));

  AnimationContext two;
  lamp.SetFrame(two, m.model, 0, 2);
  EXPECT_EQ(two.Section(*m.level, 0).texture.GetRef(), m.frames->Get(2));

  // Frame 2 has no data: frames 1 and 3 are as near; the lower one is taken.
  static_cast<TestTexture*>(m.frames->Get(2))->loaded = false;
  AnimationContext ready;
  lamp.SetFrameReady(ready, m.model, 0, 2);
  EXPECT_EQ(ready.Section(*m.level, 0).texture.GetRef(), m.frames->Get(1));
  // No frame has data: the asked frame itself.
  for (int i = 0; i < 4; i++) static_cast<TestTexture*>(m.frames->Get(i))->loaded = false;
  AnimationContext waiting;
  lamp.SetFrameReady(waiting, m.model, 0, 2);
  EXPECT_EQ(waiting.Section(*m.level, 0).texture.GetRef(), m.frames->Get(2));
}

TEST(AnimationSection, TheBaseHasNoDefinition) {
  test_support::RecordingFrameFunctions log;
  AnimationSection section;
  EXPECT_EQ(section.GetDef(), nullptr);
  EXPECT_TRUE(log.AnyContains("No def"));
}

}  // namespace
