// The viewer's window messages, driven as a tool would: shared sections, mutexes, events and
// atoms made through the platform layer, blocks written field by field at the offsets the
// tools use, replies read back from the tool's own window.

#include "app/viewer/viewer_messages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/entry_point.hpp"
#include "app/shell_services.hpp"
#include "platform/os/atom_table.hpp"
#include "platform/os/kernel_objects.hpp"
#include "platform/window/window.hpp"
#include "tests/support/recording_frame_functions.hpp"

namespace {

// The world as the messages see it: every request recorded, answers from fields.
class ViewerWorld : public ShellServices {
public:
  // Answers come from the same two fields WorldSetWeather writes, so a set followed by a query
  // shows what really arrived.
  void WorldGetWeather(float& o, float& f) const override {
    o = overcast;
    f = fog;
  }
  void WorldSetWeather(float o, float f) override {
    overcast = o;
    fog = f;
    // The count tells a refused value from one that was set but happened to equal the old one.
    ++weatherSets;
  }
  float WorldGetAperture() const override { return aperture; }
  void WorldSetAperture(float a) override { aperture = a; }
  // The step is only recorded and timeOfDay does not move, so a reply sent after an advance still
  // reports the time the test put in the field.
  void WorldAdvanceClock(int32_t seconds) override { advanced.push_back(seconds); }
  float WorldTimeOfDay() const override { return timeOfDay; }
  void WorldSetTimeOfDay(int32_t seconds) override { timeSet.push_back(seconds); }
  void WorldUpdateLighting() override { ++lightingUpdates; }
  void WorldMainLightColours(float a[3], float b[3]) const override {
    for (int i = 0; i < 3; ++i) {
      a[i] = first[i];
      b[i] = second[i];
    }
  }
  bool WorldAddScript(const std::string& file) override {
    scripts.push_back(file);
    return true;
  }
  void WorldShowDisplay(const std::string& file, const std::string& className) override {
    displays.emplace_back(file, className);
  }
  bool UpdateMaterial(const std::string& name, const std::string& text) override {
    materialUpdates.emplace_back(name, text);
    // This result comes back to the tool as wParam of the material reply: 1 for this one name, 0
    // for any other.
    return name == "known.rvmat";
  }
  void WorldSetViewerAnimationSource(const char* name, float value, float& lower, float& upper) override {
    // The name is copied into a string, so the record does not depend on how long the caller's
    // pointer stays valid.
    sources.emplace_back(name, value);
    // Neither limit is zero, so a test can tell limits written back from the zeros of an untouched
    // section.
    lower = -2.0f;
    upper = 3.5f;
  }

  // These starting values are exact in binary, so they can be compared with EXPECT_EQ. The tests
  // of refused input check that they are still in place.
  float overcast = 0.25f, fog = 0.125f, aperture = 7.0f, timeOfDay = 0.5f;
  float first[3] = {1.0f, 0.5f, 0.0f};
  // The last channel lies above 1 on purpose: a packed colour has to hold it at 255, while a scene
  // state block carries it as it is.
  float second[3] = {0.2f, 0.4f, 2.0f};
  int weatherSets = 0, lightingUpdates = 0;
  std::vector<int32_t> advanced, timeSet;
  std::vector<std::string> scripts;
  std::vector<std::pair<std::string, std::string>> displays, materialUpdates;
  std::vector<std::pair<std::string, float>> sources;
};

// A section of the tool: its own handle and view; HandOver gives the program a handle of its
// own, as the tool's duplication into the program's process would.
class ToolSection {
public:
  // Non-fatal checks are used because gtest's ASSERT macros return from the function and cannot
  // stand in a constructor.
  explicit ToolSection(size_t size) : handle_(platform::CreateSharedSection(size)) {
    EXPECT_NE(handle_, 0u);
    EXPECT_TRUE(view_.Map(handle_));
  }
  // Only the tool's own handle is closed here. A handle from HandOver belongs to whoever received
  // it, and one left open shows up in the fixture's handle count.
  ~ToolSection() {
    view_.Unmap();
    platform::CloseObjectHandle(handle_);
  }
  // Each call makes a new handle, so each one must go into a message that closes or keeps it, or
  // be closed by the test.
  platform::ObjectHandle HandOver() const { return platform::DuplicateObjectHandle(handle_); }
  // The accessors copy bytes, so an offset needs no alignment. They check no bounds: the caller
  // keeps at + 4 within the section size.
  void PutU32(size_t at, uint32_t v) { std::memcpy(view_.Data() + at, &v, 4); }
  void PutF32(size_t at, float v) { std::memcpy(view_.Data() + at, &v, 4); }
  // No ending zero is written. Callers that need one add it to the text, and the tests of
  // unterminated names rely on its absence.
  void PutText(size_t at, const std::string& text) { std::memcpy(view_.Data() + at, text.data(), text.size()); }
  uint32_t U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, view_.Data() + at, 4);
    return v;
  }
  float F32(size_t at) const {
    float v;
    std::memcpy(&v, view_.Data() + at, 4);
    return v;
  }

private:
  platform::ObjectHandle handle_;
  platform::SectionView view_;
};

// Holds a mutex on a thread of its own until released, as a tool busy with its section does.
class MutexHolder {
public:
  explicit MutexHolder(platform::ObjectHandle mutex) {
    std::promise<void> held;
    std::future<void> isHeld = held.get_future();
    // A mutex belongs to the thread that took it, so the same thread has to wait for it, hold it
    // and release it.
    thread_ = std::thread([this, mutex, &held] {
      EXPECT_EQ(platform::WaitForObjectHandle(mutex, platform::INFINITE), platform::WaitResult::Signalled);
      held.set_value();
      release_.get_future().wait();
      platform::ReleaseMutexHandle(mutex);
    });
    // Returns only once the mutex is held, so a message sent after construction is certain to find
    // it busy.
    isHeld.wait();
  }
  ~MutexHolder() {
    // The thread sleeps on this promise while it holds the mutex. Joining before setting it would
    // wait for ever.
    release_.set_value();
    thread_.join();
  }

private:
  std::promise<void> release_;
  std::thread thread_;
};

// Whether another thread can take the mutex now (it is free), releasing it again.
bool MutexIsFree(platform::ObjectHandle mutex) {
  // The check runs on another thread because a mutex can be taken again by the thread that already
  // owns it. Asked from the test's thread, a mutex the handler forgot to release would look free.
  // The timeout of 0 makes it a poll.
  bool free = false;
  std::thread([&] {
    free = platform::WaitForObjectHandle(mutex, 0) == platform::WaitResult::Signalled;
    if (free) platform::ReleaseMutexHandle(mutex);
  }).join();
  return free;
}

// The test windows only give replies somewhere to go. Replies are read from the message queue by
// Posted and not through this procedure.
int64_t QuietProcedure(platform::WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }

uint64_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

class ViewerMessages : public ::testing::Test {
protected:
  void SetUp() override {
    // Both counts are taken before the test makes anything, so TearDown can compare against a
    // state without the test's handles and atoms.
    handles_ = platform::OpenObjectHandleCount();
    atoms_ = platform::GlobalAtomCount();
    previousServices_ = SetShellServices(&world_);
    SetViewerMode(true);
    // The link's state is global, so values left by an earlier test are dropped before this one
    // starts.
    ResetViewerLink();
    RedrawRequested = false;
    QuitRequested = false;
    reply_ = platform::CreateAppWindow(platform::WindowDescription(), QuietProcedure);
    other_ = platform::CreateAppWindow(platform::WindowDescription(), QuietProcedure);
    ASSERT_NE(reply_, 0u);
    ASSERT_NE(other_, 0u);
  }
  void TearDown() override {
    // This has to come before the handle count below: tests hand sections and mutexes to the link
    // and leave them there, and the reset is what closes them.
    ResetViewerLink();
    platform::DestroyAppWindow(reply_);
    platform::DestroyAppWindow(other_);
    SetViewerMode(false);
    SetShellServices(previousServices_);
    RedrawRequested = false;
    QuitRequested = false;
    // Whatever the program was handed, it closed or deleted.
    EXPECT_EQ(platform::OpenObjectHandleCount(), handles_);
    EXPECT_EQ(platform::GlobalAtomCount(), atoms_);
  }

  static void Send(uint32_t message, uint64_t wParam, int64_t lParam) {
    // The handler is called directly and not through the queue, so its effects can be checked on
    // the next line.
    HandleViewerMessage(platform::WindowMessage{0, message, wParam, lParam});
  }
  // Gives the link its reply window. Tests that leave this out show what a block's own reply
  // window does without it.
  void Announce() { Send(kMsgViewerReplyWindow, 0, reply_); }

  // The messages posted to a window of the test since the last call.
  std::vector<platform::WindowMessage> Posted(platform::WindowHandle window) {
    // Empties the whole queue, whichever window a message is for, and sorts afterwards.
    platform::WindowMessage message;
    while (platform::PeekAppMessage(&message, 0)) queued_.push_back(message);
    std::vector<platform::WindowMessage> result, rest;
    // Messages for other windows are kept for a later call. If one reply went to each window,
    // Posted(reply_) returns the first and the following Posted(other_) still finds the second.
    // Order is kept in both lists.
    for (const platform::WindowMessage& m : queued_) (m.window == window ? result : rest).push_back(m);
    queued_ = rest;
    return result;
  }

  test_support::RecordingFrameFunctions log_;
  ViewerWorld world_;
  ShellServices* previousServices_ = nullptr;
  platform::WindowHandle reply_ = 0, other_ = 0;
  size_t handles_ = 0, atoms_ = 0;
  std::vector<platform::WindowMessage> queued_;
};

void ExpectReply(const std::vector<platform::WindowMessage>& replies, uint32_t message, uint64_t wParam, int64_t lParam) {
  // Guards the index below. A failure leaves only this helper, so the calling test carries on with
  // its next check.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].message, message);
  EXPECT_EQ(replies[0].wParam, wParam);
  EXPECT_EQ(replies[0].lParam, lParam);
}

TEST_F(ViewerMessages, OutsideViewerModeNoMessageHasAnyEffect) {
  SetViewerMode(false);
  const platform::Atom atom = platform::AddGlobalAtom("a.hpp;RscTest");
  ToolSection block(64);
  // Made with a handle of its own, because the test must find it still open after the messages
  // were ignored and then close it itself.
  const platform::ObjectHandle section = block.HandOver();
  const std::vector<std::pair<uint32_t, int64_t>> messages = {
      {kMsgViewerReplyWindow, reply_}, {kMsgViewerQuit, 0},       {kMsgViewerTime, 65536},
      {kMsgViewerSection, section},    {kMsgViewerShowDisplay, atom}, {kMsgViewerCommand, atom},
      {kMsgViewerAdvanceTime, 1},      {kMsgViewerSceneState, section}, {kMsgViewerParentData, 4}};
  for (const auto& [message, lParam] : messages) Send(message, 0, lParam);
  // Sent apart from the table, whose messages all have wParam 0, because the weather needs a value
  // in both parameters.
  Send(kMsgViewerWeather, Bits(0.9f), static_cast<int64_t>(Bits(0.9f)));
  EXPECT_FALSE(QuitRequested);
  EXPECT_FALSE(RedrawRequested);
  EXPECT_EQ(ViewerReplyWindow, 0u);
  EXPECT_EQ(ViewerSectionHandle, 0u);
  // -1 is what a reset link holds when no viewer time has been sent.
  EXPECT_EQ(PendingViewerTime, -1.0f);
  EXPECT_FALSE(PendingCommand.pending);
  EXPECT_EQ(world_.weatherSets, 0);
  EXPECT_TRUE(world_.advanced.empty());
  EXPECT_TRUE(world_.displays.empty());
  EXPECT_TRUE(Posted(reply_).empty());
  EXPECT_TRUE(log_.Warnings().empty());
  // Nothing was taken: the atom and the handle are still the tool's to free.
  EXPECT_TRUE(platform::DeleteGlobalAtom(atom));
  EXPECT_TRUE(platform::CloseObjectHandle(section));
}

TEST_F(ViewerMessages, LinkSettingsQuitAndViewerTime) {
  Announce();
  EXPECT_EQ(ViewerReplyWindow, reply_);
  // The time is a signed fixed-point number with 16 fraction bits: 98304 / 65536 = 1.5, and -32768
  // / 65536 = -0.5 below. Negative times are taken as they are.
  Send(kMsgViewerTime, 0, 98304);
  EXPECT_EQ(PendingViewerTime, 1.5f);
  Send(kMsgViewerTime, 0, -32768);
  EXPECT_EQ(PendingViewerTime, -0.5f);
  Send(kMsgViewerQuit, 0, 0);
  EXPECT_TRUE(QuitRequested);

  // An inherited handle replaced by another is closed; the same handle again is kept.
  const platform::ObjectHandle firstSection = platform::CreateSharedSection(16);
  // These handles are passed on without a duplicate, so the link becomes their owner and the test
  // does not close them. The reset in TearDown does.
  const platform::ObjectHandle secondSection = platform::CreateSharedSection(16);
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  Send(kMsgViewerSection, 0, firstSection);
  Send(kMsgViewerSection, 0, firstSection);
  // Sending the same handle twice must not run the close-the-old-one step, which would leave the
  // link holding a dead handle.
  EXPECT_TRUE(platform::IsObjectHandle(firstSection));
  Send(kMsgViewerSection, 0, secondSection);
  EXPECT_FALSE(platform::IsObjectHandle(firstSection));
  Send(kMsgViewerMutex, 0, mutex);
  EXPECT_EQ(ViewerSectionHandle, secondSection);
  EXPECT_EQ(ViewerMutexHandle, mutex);
  // Values without a handling do nothing.
  for (uint32_t message : {0x8008u, 0x8013u, 0x801Au, 0x83FFu}) Send(message, 1, 1);
  EXPECT_TRUE(Posted(reply_).empty());
}

TEST_F(ViewerMessages, ParentDataBecomesThePendingModelAndIsAnswered) {
  Announce();
  ToolSection section(32);
  // No ending zero is needed: the message's lParam says how many bytes to take.
  section.PutText(0, "MODEL");
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  Send(kMsgViewerSection, 0, section.HandOver());
  // The link gets a duplicate and the test keeps the original, so it can still ask whether the
  // mutex was released.
  Send(kMsgViewerMutex, 0, platform::DuplicateObjectHandle(mutex));
  Send(kMsgViewerParentData, 0, 5);
  ASSERT_TRUE(PendingModel.pending);
  EXPECT_EQ(std::string(PendingModel.data.begin(), PendingModel.data.end()), "MODEL");
  EXPECT_EQ(PendingModel.size, 5);
  // This transfer carries bytes only, so the model has no name. Names come with the model block
  // message.
  EXPECT_EQ(PendingModel.name, "");
  EXPECT_TRUE(RedrawRequested);
  ExpectReply(Posted(reply_), kMsgViewerParentData, 0, 5);
  EXPECT_TRUE(MutexIsFree(mutex));

  // A size past the section's end is refused and nothing is read; the inherited handles stay
  // for the tool's next transfer. The tool still gets its answer.
  for (int64_t size : {int64_t(33), int64_t(-1), int64_t(1) << 40}) {
    // 33 is one byte past the section, -1 would turn into a huge count if read as unsigned, and 1
    // << 40 would become 0 if cut to 32 bits.
    log_.Clear();
    Send(kMsgViewerParentData, 0, size);
    // The model from the first transfer was still pending, so a refused transfer also has to drop
    // the one before it.
    EXPECT_FALSE(PendingModel.pending) << size;
    ASSERT_EQ(log_.Warnings().size(), 1u) << size;
    EXPECT_NE(log_.Warnings()[0].find("passes the end of its 32-byte section"), std::string::npos);
    ExpectReply(Posted(reply_), kMsgViewerParentData, 0, size);
  }
  EXPECT_NE(ViewerSectionHandle, 0u);
  // 32 bytes fill the section exactly, so the limit itself is allowed. It also shows that the
  // inherited handles still work after three refusals.
  Send(kMsgViewerParentData, 0, 32);
  EXPECT_EQ(PendingModel.size, 32);
  EXPECT_TRUE(MutexIsFree(mutex));
  platform::CloseObjectHandle(mutex);
}

TEST_F(ViewerMessages, ParentDataWithoutHandlesOrWithABusyMutexIsAWarning) {
  Announce();
  Send(kMsgViewerParentData, 0, 4);
  EXPECT_EQ(log_.Warnings(), std::vector<std::string>{"Handles not inherited."});
  ExpectReply(Posted(reply_), kMsgViewerParentData, 0, 4);

  ToolSection section(8);
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  Send(kMsgViewerSection, 0, section.HandOver());
  Send(kMsgViewerMutex, 0, platform::DuplicateObjectHandle(mutex));
  log_.Clear();
  {
    // The holder lets go only at the end of this scope, after Send has returned. The handler's
    // wait therefore has to time out, or the test would hang here.
    MutexHolder busy(mutex);
    // Four bytes fit the 8-byte section, so the busy mutex is the only reason left to refuse.
    Send(kMsgViewerParentData, 0, 4);
  }
  EXPECT_EQ(log_.Warnings(), std::vector<std::string>{"Timeout during waiting for data"});
  EXPECT_FALSE(PendingModel.pending);
  EXPECT_FALSE(RedrawRequested);
  ExpectReply(Posted(reply_), kMsgViewerParentData, 0, 4);
  platform::CloseObjectHandle(mutex);
}

// A model block: reply window, viewer time, data size, data, name.
void WriteModelBlock(ToolSection& block, platform::WindowHandle reply, const std::string& data, const std::string& name) {
  block.PutU32(0, reply);
  block.PutF32(8, 0.25f);
  block.PutU32(12, static_cast<uint32_t>(data.size()));
  block.PutText(16, data);
  // The name follows the data with no padding: 7 bytes of data put it at byte 23. Its ending zero
  // has to lie inside the section too.
  block.PutText(16 + data.size(), name + '\0');
}

TEST_F(ViewerMessages, AModelBlockIsTakenUnderItsMutexAndItsReplyWindowKept) {
  ToolSection block(64);
  // The zero inside the data shows that it is copied by its stated size and not as text, which
  // would stop after "P3D".
  WriteModelBlock(block, reply_, std::string("P3D\0xyz", 7), "house.p3d");
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  // The mutex travels in wParam and the section in lParam. No reply window was announced, so the
  // link can only learn it from the block.
  Send(kMsgViewerModelBlock, platform::DuplicateObjectHandle(mutex), block.HandOver());
  ASSERT_TRUE(PendingModel.pending);
  EXPECT_EQ(std::string(PendingModel.data.begin(), PendingModel.data.end()), std::string("P3D\0xyz", 7));
  EXPECT_EQ(PendingModel.size, 7);
  EXPECT_EQ(PendingModel.name, "house.p3d");
  EXPECT_EQ(PendingViewerTime, 0.25f);
  EXPECT_EQ(ViewerReplyWindow, reply_);
  EXPECT_TRUE(RedrawRequested);
  ExpectReply(Posted(reply_), kMsgViewerModelBlock, 0, 0);
  EXPECT_TRUE(MutexIsFree(mutex));
  platform::CloseObjectHandle(mutex);
}

TEST_F(ViewerMessages, AModelBlockThatDoesNotFitItsSectionIsRefused) {
  struct Case {
    const char* what;
    size_t sectionSize;
    uint32_t dataSize;  // written at offset 12
    bool terminated;    // the name ends inside the section
  };
  // In a 64-byte section the 16-byte header leaves 48 bytes. 49 is one too many, and 48 leaves no
  // byte for the name's zero. 0xFFFFFFF0 + 16 wraps to 0 in 32 bits and would pass a check done in
  // that width. With 8 bytes of data the name starts at 24 and runs to byte 31 without a zero.
  const Case cases[] = {
      {"data past the end", 64, 49, true},
      {"size near 4 GiB", 64, 0xFFFFFFF0u, true},
      {"no room for the name", 64, 48, true},
      {"name without its end", 32, 8, false},
      {"header cut short", 12, 0, true},
  };
  for (const Case& c : cases) {
    log_.Clear();
    ToolSection block(c.sectionSize);
    // A section shorter than the header gets no fields, since writing them would pass its end.
    if (c.sectionSize >= 16) {
      block.PutU32(0, reply_);
      block.PutU32(12, c.dataSize);
      if (!c.terminated) block.PutText(16, std::string(c.sectionSize - 16, 'n'));
    }
    const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
    Send(kMsgViewerModelBlock, platform::DuplicateObjectHandle(mutex), block.HandOver());
    EXPECT_FALSE(PendingModel.pending) << c.what;
    EXPECT_EQ(log_.Warnings().size(), 1u) << c.what;
    // No answer is sent although the block names reply_, and the check below shows that a refused
    // block does not set the link's window either.
    EXPECT_TRUE(Posted(reply_).empty()) << c.what;
    EXPECT_EQ(ViewerReplyWindow, 0u) << c.what;
    EXPECT_TRUE(MutexIsFree(mutex)) << c.what;
    platform::CloseObjectHandle(mutex);
  }
}

TEST_F(ViewerMessages, ABlockWhoseMutexFailsOrStaysBusyIsAWarningAndItsHandlesClosed) {
  ToolSection block(64);
  WriteModelBlock(block, reply_, "abc", "a");
  // A section handle stands in for the mutex, so the wait fails at once instead of timing out.
  // Both handles must still be closed, which TearDown's count checks.
  const platform::ObjectHandle notAMutex = block.HandOver();
  Send(kMsgViewerModelBlock, notAMutex, block.HandOver());
  EXPECT_EQ(log_.Warnings(), std::vector<std::string>{"Lock object failed"});
  EXPECT_FALSE(PendingModel.pending);

  log_.Clear();
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  {
    MutexHolder busy(mutex);
    Send(kMsgViewerMaterialBlock, platform::DuplicateObjectHandle(mutex), block.HandOver());
  }
  EXPECT_EQ(log_.Warnings(), std::vector<std::string>{"Timeout during waiting for data"});
  EXPECT_TRUE(world_.materialUpdates.empty());
  // The block names reply_, yet a block whose mutex was not obtained is not answered. Parent data
  // differs: its timeout is still answered.
  EXPECT_TRUE(Posted(reply_).empty());
  platform::CloseObjectHandle(mutex);
}

// A material block: reply window, name offset and text offset (from byte 16), text length.
void WriteMaterialBlock(ToolSection& block, platform::WindowHandle reply, uint32_t nameAt, uint32_t textAt,
                        uint32_t length) {
  // Both offsets count from the end of the header: a text offset of 40 means byte 56 of the
  // section. The name ends at its zero, while the text ends by its length.
  block.PutU32(0, reply);
  block.PutU32(4, nameAt);
  block.PutU32(8, textAt);
  block.PutU32(12, length);
}

TEST_F(ViewerMessages, AMaterialBlockUpdatesTheNamedMaterialAndAnswersWithTheResult) {
  const std::string text = "class Stage1 {};";
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  for (const std::string name : {"known.rvmat", "other.rvmat"}) {
    ToolSection block(128);
    WriteMaterialBlock(block, reply_, 0, 40, static_cast<uint32_t>(text.size()));
    block.PutText(16, name + '\0');
    block.PutText(56, text);
    // Cleared on each pass, so the check below shows that a redraw is asked for even when the
    // material is not known.
    RedrawRequested = false;
    Send(kMsgViewerMaterialBlock, platform::DuplicateObjectHandle(mutex), block.HandOver());
    ASSERT_FALSE(world_.materialUpdates.empty());
    EXPECT_EQ(world_.materialUpdates.back(), std::make_pair(name, text));
    ExpectReply(Posted(reply_), kMsgViewerMaterialBlock, name == "known.rvmat" ? 1 : 0, 0);
    EXPECT_TRUE(RedrawRequested);
  }
  // The material block's reply window answers only this block: the link keeps its own.
  EXPECT_EQ(ViewerReplyWindow, 0u);

  // Offsets and lengths that pass the section are refused, answered with a failure.
  struct Case {
    uint32_t nameAt, textAt, length;
  };
  // A 128-byte section has 112 bytes after the header. Name offset 200 is far outside. Text at 112
  // starts one byte past the end, and a length of 113 is one too long. 0xFFFFFFF0 + 0x20 wraps to
  // 0x10 in 32 bits. Offset 111 is the last byte, an 'x', so that name has no end.
  for (const Case& c : {Case{200, 0, 1}, Case{0, 112, 1}, Case{0, 0, 113}, Case{0, 0xFFFFFFF0u, 0x20}, Case{111, 0, 0}}) {
    log_.Clear();
    ToolSection block(128);
    WriteMaterialBlock(block, reply_, c.nameAt, c.textAt, c.length);
    std::string fill(112, 'x');
    block.PutText(16, fill);
    // With a valid name at offset 0, the three cases with a bad text range can be refused for that
    // range alone.
    block.PutText(16 + 2, std::string(1, '\0'));  // a name "xx" at 0 ends inside
    world_.materialUpdates.clear();
    Send(kMsgViewerMaterialBlock, platform::DuplicateObjectHandle(mutex), block.HandOver());
    EXPECT_TRUE(world_.materialUpdates.empty()) << c.nameAt << " " << c.textAt << " " << c.length;
    EXPECT_EQ(log_.Warnings().size(), 1u);
    // Unlike a refused model block, a refused material block is answered at the window it names,
    // with 0 in wParam.
    ExpectReply(Posted(reply_), kMsgViewerMaterialBlock, 0, 0);
  }
  EXPECT_TRUE(MutexIsFree(mutex));
  platform::CloseObjectHandle(mutex);
}

TEST_F(ViewerMessages, AtomTextsQueueAScriptShowADisplayAndSetTheCommand) {
  Announce();
  // The atom passes to the handler, which deletes it after reading. The fixture's atom count would
  // show one left behind.
  Send(kMsgViewerRunScript, 0, platform::AddGlobalAtom("scripts\\start.sqs"));
  EXPECT_EQ(world_.scripts, std::vector<std::string>{"scripts\\start.sqs"});
  ExpectReply(Posted(reply_), kMsgViewerRunScript, 0, 0);
  // A longer text is cut to 260 characters.
  Send(kMsgViewerRunScript, 0, platform::AddGlobalAtom(std::string(300, 'p')));
  EXPECT_EQ(world_.scripts.back(), std::string(260, 'p'));
  // Takes away the second script's reply, so the final check that nothing was posted covers only
  // the display and command messages.
  Posted(reply_);

  Send(kMsgViewerShowDisplay, 0, platform::AddGlobalAtom("ui\\dialogs.hpp;RscDisplayPreview"));
  ASSERT_EQ(world_.displays.size(), 1u);
  EXPECT_EQ(world_.displays[0], std::make_pair(std::string("ui\\dialogs.hpp"), std::string("RscDisplayPreview")));
  // Without a ";" nothing happens (the atom is still taken).
  Send(kMsgViewerShowDisplay, 0, platform::AddGlobalAtom("ui\\dialogs.hpp RscDisplayPreview"));
  EXPECT_EQ(world_.displays.size(), 1u);

  Send(kMsgViewerCommand, 0, platform::AddGlobalAtom("anim\\walk.rtm"));
  EXPECT_TRUE(PendingCommand.pending);
  EXPECT_EQ(PendingCommand.text, "anim\\walk.rtm");
  // An atom that cannot be read gives an empty command.
  PendingCommand = ViewerPendingCommand();
  Send(kMsgViewerCommand, 0, 0xBEEF);
  EXPECT_TRUE(PendingCommand.pending);
  EXPECT_EQ(PendingCommand.text, "");
  EXPECT_TRUE(Posted(reply_).empty());
}

TEST_F(ViewerMessages, WeatherIsSetOrReportedToTheReplyWindowOnly) {
  Announce();
  // A query with lParam 0 sends nothing and changes nothing.
  Send(kMsgViewerWeather, 0xFFFFFFFFu, 0);
  EXPECT_TRUE(Posted(reply_).empty());
  EXPECT_EQ(world_.weatherSets, 0);
  EXPECT_FALSE(RedrawRequested);
  // A query naming another window is answered to the link's reply window.
  Send(kMsgViewerWeather, ~uint64_t(0), other_);
  // Overcast returns in wParam and fog in lParam, in the same places a set message uses.
  ExpectReply(Posted(reply_), kMsgViewerWeather, Bits(0.25f), static_cast<int64_t>(Bits(0.125f)));
  EXPECT_TRUE(Posted(other_).empty());
  EXPECT_EQ(world_.weatherSets, 0);

  Send(kMsgViewerWeather, Bits(0.75f), static_cast<int64_t>(Bits(0.5f)));
  EXPECT_EQ(world_.overcast, 0.75f);
  EXPECT_EQ(world_.fog, 0.5f);
  EXPECT_TRUE(RedrawRequested);
  EXPECT_TRUE(Posted(reply_).empty());
}

TEST_F(ViewerMessages, TimeAdvancesAndTheTimeOfDayAndLightColoursAreReported) {
  Announce();
  // A quarter of a day is 21600 seconds. The extra 0.4 s must not show in the reply, which holds
  // whole seconds.
  world_.timeOfDay = 0.25f + 0.4f / 86400.0f;  // 6:00:00.4
  // A non-zero lParam asks for a reply but does not choose its target: the answer goes to the
  // link's window.
  Send(kMsgViewerAdvanceTime, 3600, other_);
  EXPECT_EQ(world_.advanced, std::vector<int32_t>{3600});
  EXPECT_EQ(world_.lightingUpdates, 1);
  EXPECT_TRUE(RedrawRequested);
  ExpectReply(Posted(reply_), kMsgViewerAdvanceTime, 0, 21600);
  EXPECT_TRUE(Posted(other_).empty());
  // No step, no reply: the lights are still brought up to date.
  Send(kMsgViewerAdvanceTime, 0, 0);
  EXPECT_EQ(world_.advanced.size(), 1u);
  EXPECT_EQ(world_.lightingUpdates, 2);
  EXPECT_TRUE(Posted(reply_).empty());
  // A step back arrives as an unsigned 32-bit value, 0xFFFFFFC4 for -60, and has to be read as
  // signed again.
  Send(kMsgViewerAdvanceTime, static_cast<uint32_t>(-60), 0);
  EXPECT_EQ(world_.advanced.back(), -60);

  // Colour values: red low, channels x 255 rounded (0.5 gives 128), held within their byte.
  Send(kMsgViewerLightColours, 0, 0);
  EXPECT_TRUE(Posted(reply_).empty());
  Send(kMsgViewerLightColours, 0, other_);
  // First colour: 1.0 gives FF, 0.5 gives 127.5 and so 80, 0 gives 00, packed as 0x0080FF. Second
  // colour: 0.2 gives 33, 0.4 gives 66, and 2.0 would be 510 but is held at FF, packed as
  // 0xFF6633.
  ExpectReply(Posted(reply_), kMsgViewerLightColours, 0x0080FFu, 0xFF6633);
  EXPECT_TRUE(Posted(other_).empty());
}

TEST_F(ViewerMessages, ASceneStateBlockIsFilledOrTakenAndItsEventSignalled) {
  // 48 bytes is the exact size used: 24 bytes of fields, then two colours of three floats at
  // offsets 24 and 36.
  ToolSection block(48);
  const platform::ObjectHandle event = platform::CreateEventObject(true, false);
  // The block carries the event's handle in its first field. The program closes that duplicate,
  // and the test looks at the event through its own handle.
  block.PutU32(0, platform::DuplicateObjectHandle(event));
  world_.timeOfDay = 0.75f;
  Send(kMsgViewerSceneState, 0, block.HandOver());
  EXPECT_EQ(block.U32(4), 1u);
  EXPECT_EQ(block.F32(8), 0.25f);
  EXPECT_EQ(block.F32(12), 0.125f);
  EXPECT_EQ(block.F32(16), 7.0f);
  // 0.75 of a day is 64800 seconds. The block holds the time as whole seconds and not as a
  // fraction.
  EXPECT_EQ(block.U32(20), 64800u);
  EXPECT_EQ(block.F32(24), 1.0f);
  EXPECT_EQ(block.F32(28), 0.5f);
  // The last channel of the second colour arrives as 2.0, not limited as it is in the packed light
  // colours.
  EXPECT_EQ(block.F32(44), 2.0f);
  EXPECT_TRUE(platform::IsEventHandleSet(event));
  EXPECT_FALSE(RedrawRequested);

  // The event is still set from the first message, so without this the second signal could not be
  // seen.
  platform::ResetEventHandle(event);
  // The first duplicate was closed with its message, so the block needs a new one.
  block.PutU32(0, platform::DuplicateObjectHandle(event));
  block.PutF32(8, 0.9f);
  block.PutF32(12, 0.3f);
  block.PutF32(16, 2.5f);
  block.PutU32(20, 43200);
  Send(kMsgViewerSceneState, 1, block.HandOver());
  EXPECT_EQ(world_.overcast, 0.9f);
  EXPECT_EQ(world_.fog, 0.3f);
  EXPECT_EQ(world_.aperture, 2.5f);
  EXPECT_EQ(world_.timeSet, std::vector<int32_t>{43200});
  // Weather, aperture and time all changed, but the lighting is brought up to date once for the
  // whole block.
  EXPECT_EQ(world_.lightingUpdates, 1);
  EXPECT_TRUE(RedrawRequested);
  EXPECT_TRUE(platform::IsEventHandleSet(event));

  // Single values in lParam.
  Send(kMsgViewerSceneState, 2, static_cast<int64_t>(Bits(0.1f)));
  Send(kMsgViewerSceneState, 3, static_cast<int64_t>(Bits(0.2f)));
  Send(kMsgViewerSceneState, 4, static_cast<int64_t>(Bits(4.0f)));
  Send(kMsgViewerSceneState, 5, -120);
  EXPECT_EQ(world_.overcast, 0.1f);
  EXPECT_EQ(world_.fog, 0.2f);
  EXPECT_EQ(world_.aperture, 4.0f);
  EXPECT_EQ(world_.advanced, std::vector<int32_t>{-120});

  // A block too short for the scene state is refused; its section is closed all the same.
  ToolSection shortBlock(40);
  Send(kMsgViewerSceneState, 0, shortBlock.HandOver());
  EXPECT_EQ(log_.Warnings().size(), 1u);
  // The byte range that a filled block marks with 1 is still zero, so nothing was written before
  // the size was refused.
  EXPECT_EQ(shortBlock.U32(4), 0u);
  platform::CloseObjectHandle(event);
}

TEST_F(ViewerMessages, AnAnimationSourceTakesItsValueAndItsLimitsAreWrittenBack) {
  ToolSection block(64);
  const platform::ObjectHandle event = platform::CreateEventObject(true, false);
  block.PutU32(0, platform::DuplicateObjectHandle(event));
  block.PutF32(8, 0.7f);
  // Value at 8, limits at 12 and 16, name from 20 to its ending zero.
  block.PutText(20, std::string("door\0", 5));
  Send(kMsgViewerAnimationSource, 0, block.HandOver());
  ASSERT_EQ(world_.sources.size(), 1u);
  EXPECT_EQ(world_.sources[0], std::make_pair(std::string("door"), 0.7f));
  EXPECT_EQ(block.F32(12), -2.0f);
  EXPECT_EQ(block.F32(16), 3.5f);
  EXPECT_TRUE(platform::IsEventHandleSet(event));
  EXPECT_TRUE(RedrawRequested);

  // A name that runs to the end of the section is refused.
  ToolSection unterminated(24);
  unterminated.PutText(20, "door");
  Send(kMsgViewerAnimationSource, 0, unterminated.HandOver());
  EXPECT_EQ(world_.sources.size(), 1u);
  EXPECT_EQ(log_.Warnings().size(), 1u);
  // A handle that names no section only closes.
  Send(kMsgViewerAnimationSource, 0, 0x7FFFFFF0);
  EXPECT_EQ(world_.sources.size(), 1u);
  platform::CloseObjectHandle(event);
}

// Floats that are no finite number are refused with a warning: the weather, the aperture, the
// time of day and the controllers stay as they were, and a tool waiting on a block's event is
// woken all the same.
TEST_F(ViewerMessages, FloatsThatAreNoFiniteNumberAreRefusedAndChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const platform::ObjectHandle event = platform::CreateEventObject(true, false);
  auto sceneBlock = [&](float overcast, float fog, float aperture) {
    ToolSection block(48);
    block.PutU32(0, platform::DuplicateObjectHandle(event));
    block.PutF32(8, overcast);
    block.PutF32(12, fog);
    block.PutF32(16, aperture);
    // The time is valid in each block, so an empty timeSet later shows that one bad float refuses
    // the whole block and not just its own field.
    block.PutU32(20, 43200);
    Send(kMsgViewerSceneState, 1, block.HandOver());
  };
  auto controllerBlock = [&](float value) {
    ToolSection block(32);
    block.PutU32(0, platform::DuplicateObjectHandle(event));
    block.PutF32(8, value);
    block.PutText(20, std::string("door\0", 5));
    Send(kMsgViewerAnimationSource, 0, block.HandOver());
    // Checked inside the helper because the section is gone once it returns.
    EXPECT_EQ(block.F32(12), 0.0f);  // no limits written back
    EXPECT_EQ(block.F32(16), 0.0f);
  };
  struct Case {
    const char* what;
    std::function<void()> send;
    bool wakes;  // the block's event is signalled
  };
  // Each case spoils one value and keeps any others valid, so the single warning can only come
  // from that value.
  const Case cases[] = {
      {"weather, overcast NaN", [&] { Send(kMsgViewerWeather, Bits(nan), static_cast<int64_t>(Bits(0.5f))); }, false},
      {"weather, fog infinite", [&] { Send(kMsgViewerWeather, Bits(0.5f), static_cast<int64_t>(Bits(inf))); }, false},
      {"weather, overcast -infinite", [&] { Send(kMsgViewerWeather, Bits(-inf), static_cast<int64_t>(Bits(0.5f))); }, false},
      {"scene block, overcast NaN", [&] { sceneBlock(nan, 0.5f, 2.0f); }, true},
      {"scene block, fog -infinite", [&] { sceneBlock(0.5f, -inf, 2.0f); }, true},
      {"scene block, aperture infinite", [&] { sceneBlock(0.5f, 0.5f, inf); }, true},
      {"scene overcast NaN", [&] { Send(kMsgViewerSceneState, 2, static_cast<int64_t>(Bits(nan))); }, false},
      {"scene fog infinite", [&] { Send(kMsgViewerSceneState, 3, static_cast<int64_t>(Bits(inf))); }, false},
      {"scene aperture NaN", [&] { Send(kMsgViewerSceneState, 4, static_cast<int64_t>(Bits(-nan))); }, false},
      {"scene aperture -infinite", [&] { Send(kMsgViewerSceneState, 4, static_cast<int64_t>(Bits(-inf))); }, false},
      {"controller value NaN", [&] { controllerBlock(nan); }, true},
      {"controller value infinite", [&] { controllerBlock(inf); }, true},
  };
  for (const Case& c : cases) {
    log_.Clear();
    // Clears the signal of the case before, so a set event belongs to this one.
    platform::ResetEventHandle(event);
    RedrawRequested = false;
    c.send();
    EXPECT_EQ(log_.Warnings().size(), 1u) << c.what;
    EXPECT_TRUE(log_.AnyContains("is not a finite number")) << c.what;
    // The world is not reset between cases, so a value that slips through also fails the cases
    // after it.
    EXPECT_EQ(world_.weatherSets, 0) << c.what;
    EXPECT_EQ(world_.overcast, 0.25f) << c.what;
    EXPECT_EQ(world_.fog, 0.125f) << c.what;
    EXPECT_EQ(world_.aperture, 7.0f) << c.what;
    EXPECT_TRUE(world_.timeSet.empty()) << c.what;
    EXPECT_EQ(world_.lightingUpdates, 0) << c.what;
    EXPECT_TRUE(world_.sources.empty()) << c.what;
    EXPECT_FALSE(RedrawRequested) << c.what;
    EXPECT_EQ(platform::IsEventHandleSet(event), c.wakes) << c.what;
  }

  // A model block with a viewer time that is no number still hands over its model; the
  // pending viewer time stays.
  Send(kMsgViewerTime, 0, 98304);
  log_.Clear();
  ToolSection block(64);
  WriteModelBlock(block, 0, "abc", "a.p3d");
  // Written after WriteModelBlock, which puts 0.25 in the same field.
  block.PutF32(8, nan);
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  Send(kMsgViewerModelBlock, platform::DuplicateObjectHandle(mutex), block.HandOver());
  EXPECT_TRUE(PendingModel.pending);
  EXPECT_EQ(PendingViewerTime, 1.5f);
  EXPECT_EQ(log_.Warnings().size(), 1u);
  platform::CloseObjectHandle(mutex);
  platform::CloseObjectHandle(event);
}

// The block messages close the handles they hand over, but never the link's own section or
// mutex when a message names them: the link goes on taking models through both.
TEST_F(ViewerMessages, BlockMessagesNamingTheLinksOwnHandlesLeaveThemOpen) {
  Announce();
  ToolSection section(64);
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  Send(kMsgViewerSection, 0, section.HandOver());
  Send(kMsgViewerMutex, 0, platform::DuplicateObjectHandle(mutex));
  // Read back from the link, because these are the handle values a message would have to name. The
  // test's own handles have other values.
  const platform::ObjectHandle linkSection = ViewerSectionHandle, linkMutex = ViewerMutexHandle;
  struct Case {
    uint32_t message;
    uint64_t wParam;
    platform::ObjectHandle lParam;
  };
  // The second case swaps the two, so each of the link's handles is also tried in the other
  // parameter.
  const Case cases[] = {
      {kMsgViewerModelBlock, linkMutex, linkSection},   {kMsgViewerModelBlock, linkSection, linkMutex},
      {kMsgViewerMaterialBlock, linkMutex, linkSection}, {kMsgViewerSceneState, 0, linkSection},
      {kMsgViewerSceneState, 1, linkSection},            {kMsgViewerAnimationSource, 0, linkSection},
  };
  for (const Case& c : cases) {
    // Written again for each case, since an earlier message may have changed the section: a scene
    // state query fills in its fields.
    WriteModelBlock(section, reply_, "abc", "a.p3d");
    log_.Clear();
    Send(c.message, c.wParam, c.lParam);
    EXPECT_TRUE(platform::IsObjectHandle(linkSection)) << std::hex << c.message << " " << c.wParam;
    EXPECT_TRUE(platform::IsObjectHandle(linkMutex)) << std::hex << c.message << " " << c.wParam;
    EXPECT_TRUE(log_.AnyContains("the link's own handle")) << std::hex << c.message << " " << c.wParam;
  }
  EXPECT_EQ(ViewerSectionHandle, linkSection);
  EXPECT_EQ(ViewerMutexHandle, linkMutex);
  EXPECT_TRUE(MutexIsFree(mutex));
  // Drops whatever the cases posted, so that the reply check below sees only the answer to the
  // parent data.
  Posted(reply_);
  section.PutText(0, "MODEL");
  // Open handles alone would not prove the link works, so one more model is taken through the same
  // section and mutex.
  Send(kMsgViewerParentData, 0, 5);
  ASSERT_TRUE(PendingModel.pending);
  EXPECT_EQ(std::string(PendingModel.data.begin(), PendingModel.data.end()), "MODEL");
  ExpectReply(Posted(reply_), kMsgViewerParentData, 0, 5);
  platform::CloseObjectHandle(mutex);
}

// The shut-down order closes the link's inherited handles and drops what it left pending.
TEST_F(ViewerMessages, TheShutDownOrderClosesTheLink) {
  Announce();
  // Passed on without duplicates, so the link holds the only handles and the checks below see
  // whether the shut-down closed them.
  const platform::ObjectHandle section = platform::CreateSharedSection(16);
  const platform::ObjectHandle mutex = platform::CreateMutexObject(false);
  Send(kMsgViewerSection, 0, section);
  Send(kMsgViewerMutex, 0, mutex);
  Send(kMsgViewerTime, 0, 65536);
  Send(kMsgViewerCommand, 0, platform::AddGlobalAtom("walk.rtm"));
  // Filled in directly, since only the dropping of a pending model matters here and not how it
  // came in.
  PendingModel.pending = true;
  PendingModel.data = {1, 2, 3};
  // These flags are global. They are saved and put back so that later tests do not see a program
  // that was started or shut down.
  const bool started = AppStarted, ready = AppReady;
  AppStarted = true;
  Shutdown();
  AppStarted = started;
  AppReady = ready;
  EXPECT_FALSE(platform::IsObjectHandle(section));
  EXPECT_FALSE(platform::IsObjectHandle(mutex));
  EXPECT_EQ(ViewerSectionHandle, 0u);
  EXPECT_EQ(ViewerMutexHandle, 0u);
  EXPECT_EQ(ViewerReplyWindow, 0u);
  EXPECT_FALSE(PendingModel.pending);
  EXPECT_TRUE(PendingModel.data.empty());
  EXPECT_EQ(PendingViewerTime, -1.0f);
  EXPECT_FALSE(PendingCommand.pending);
}

}  // namespace
