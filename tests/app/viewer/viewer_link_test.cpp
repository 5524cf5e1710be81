// The viewer link: wire bytes written here from the record layouts, every message kind over
// both transports, the pipe's burst rule and send buffer, the waits, refused input and closed
// peers.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app/viewer/plv_viewer_exchange.hpp"
#include "platform/net/socket.hpp"
#include "support/recording_frame_functions.hpp"
#include "support/temp_dir.hpp"

namespace {

// ---------------------------------------------------------------------------------------------
// Bytes from the layout

struct Bytes {
  std::string b;
  Bytes& I32(int32_t v) {
    for (int i = 0; i < 4; i++) b += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return *this;
  }
  Bytes& F32(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return I32(v);
  }
  Bytes& Raw(const std::string& s) {
    b += s;
    return *this;
  }
  Bytes& Zeros(int n) {
    b.append(static_cast<size_t>(n), '\0');
    return *this;
  }
  // Id, 3 x 4 transform floats, 16 reserved bytes.
  Bytes& Object(int32_t id, float base) {
    I32(id);
    for (int i = 0; i < 12; i++) F32(base + static_cast<float>(i));
    return Zeros(16);
  }
};

SMoveObjectPosMessData MoveRecord(int32_t id, float base) {
  SMoveObjectPosMessData r;
  r.nID = id;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) r.transform[i][j] = base + static_cast<float>(i * 4 + j);
  return r;
}

SObjectPosMessData ObjectRecord(int32_t id, float base, uint8_t selected) {
  SObjectPosMessData r;
  static_cast<SMoveObjectPosMessData&>(r) = MoveRecord(id, base);
  r.nSelected = selected;
  return r;
}

// ---------------------------------------------------------------------------------------------
// A receiver that writes every call as a line

std::string Move(const SMoveObjectPosMessData& r) {
  std::string s = std::to_string(r.nID);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) s += " " + std::to_string(static_cast<int>(r.transform[i][j]));
  return s;
}

class LogReceiver : public PlvViewerReceiver {
public:
  std::vector<std::string> log;

  void Quit() override { log.push_back("Quit"); }
  void SelectionClear() override { log.push_back("SelectionClear"); }
  void CursorMove(const SMoveObjectPosMessData& r) override { log.push_back("CursorMove " + Move(r)); }
  void ObjectCreate(const SObjectPosMessData& r, const char* model) override {
    log.push_back("ObjectCreate " + Move(r) + " " + model);
  }
  void ObjectDestroy(const SMoveObjectPosMessData& r) override { log.push_back("ObjectDestroy " + Move(r)); }
  void SelectionSet(const SObjectPosMessData& r) override {
    log.push_back("SelectionSet " + std::to_string(r.nID) + " " + std::to_string(r.nSelected));
  }
  void LandscapeReset(const SLandscapePosMessData& r, const char* world) override {
    log.push_back("LandscapeReset " + std::to_string(r.textureRangeX) + " " + std::to_string(r.textureRangeZ) + " " +
                  std::to_string(r.landRangeX) + " " + std::to_string(r.landRangeZ) + " " +
                  std::to_string(r.landGridSize) + " " + world);
  }
  void ImportBegin(const STexturePosMessData& r) override { log.push_back("ImportBegin " + Tex(r)); }
  void ImportEnd() override { log.push_back("ImportEnd"); }
  void IgnoredPath(const char* p) override { log.push_back(std::string("IgnoredPath ") + p); }
  void SaveWorld(const char* p) override { log.push_back(std::string("SaveWorld ") + p); }
  void HeightSet(const STexturePosMessData& r) override {
    log.push_back("HeightSet " + std::to_string(r.nX) + " " + std::to_string(r.nZ) + " " + std::to_string(r.Height()));
  }
  void TextureSet(const STexturePosMessData& r) override { log.push_back("TextureSet " + Tex(r)); }
  void NameOnly(const char* n) override { log.push_back(std::string("NameOnly ") + n); }
  void TextureRegister(const SObjectPosMessData& r, const char* s) override {
    log.push_back("TextureRegister " + std::to_string(r.nID) + " " + s);
  }
  void LandSelectionAdd(const SLandSelPosMessData& r) override { log.push_back("LandSelectionAdd " + Rect(r)); }
  void LandSelectionClear() override { log.push_back("LandSelectionClear"); }
  void ObjectMoveBlock(const SMoveObjectPosMessData* p, int32_t n) override { log.push_back("ObjectMoveBlock" + Moves(p, n)); }
  void SelectionSetBlock(const SMoveObjectPosMessData* p, int32_t n) override {
    log.push_back("SelectionSetBlock" + Moves(p, n));
  }
  void LandSelectionAddBlock(const SLandSelPosMessData* p, int32_t n) override {
    std::string s = "LandSelectionAddBlock";
    for (int32_t i = 0; i < n; i++) s += " [" + Rect(p[i]) + "]";
    log.push_back(s);
  }
  void HeightSetBlock(const STexturePosMessData* p, int32_t n) override {
    std::string s = "HeightSetBlock";
    for (int32_t i = 0; i < n; i++) s += " [" + Tex(p[i]) + "]";
    log.push_back(s);
  }
  void HeightGrid(const float* v, int32_t n) override { log.push_back("HeightGrid" + Values(v, n)); }
  void TextureGrid(const int32_t* v, int32_t n) override {
    std::string s = "TextureGrid";
    for (int32_t i = 0; i < n; i++) s += " " + std::to_string(v[i]);
    log.push_back(s);
  }
  void WaterGrid(const float* v, int32_t n) override { log.push_back("WaterGrid" + Values(v, n)); }
  void LinkVersion(int32_t v) override { log.push_back("LinkVersion " + std::to_string(v)); }
  void ObjectMove(const SMoveObjectPosMessData& r) override { log.push_back("ObjectMove " + Move(r)); }

private:
  static std::string Tex(const STexturePosMessData& r) {
    return std::to_string(r.nX) + " " + std::to_string(r.nZ) + " " + std::to_string(r.value) + " " +
           std::to_string(r.value2);
  }
  static std::string Rect(const SLandSelPosMessData& r) {
    return std::to_string(r.xMin) + " " + std::to_string(r.zMin) + " " + std::to_string(r.xMax) + " " +
           std::to_string(r.zMax);
  }
  static std::string Moves(const SMoveObjectPosMessData* p, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; i++) s += " [" + Move(p[i]) + "]";
    return s;
  }
  static std::string Values(const float* v, int32_t n) {
    std::string s;
    for (int32_t i = 0; i < n; i++) s += " " + std::to_string(v[i]);
    return s;
  }
};

// Sends one message of every kind through the link's senders.
void SendEveryKind(IPlvViewerExchange& link) {
  // Every size differs from the others, so that a swapped pair shows.
  SLandscapePosMessData land;
  land.textureRangeX = 256;
  land.textureRangeZ = 320;
  land.landRangeX = 512;
  land.landRangeZ = 640;
  land.landGridSize = 50;
  STexturePosMessData tex{3, 4, 5, 6};
  STexturePosMessData height{7, 8, 0, 0};
  height.SetHeight(12.5f);
  const SMoveObjectPosMessData moves[2] = {MoveRecord(21, 1), MoveRecord(22, 2)};
  const SLandSelPosMessData rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  const STexturePosMessData heights[1] = {height};
  const float grid[3] = {1.5f, 2.5f, 3.5f};
  const int32_t ids[2] = {9, 10};
  link.Quit();
  link.SelectionClear();
  link.CursorMove(MoveRecord(1, 10));
  link.ObjectCreate(ObjectRecord(2, 20, 0), "data3d\\house.t3d");
  link.ObjectDestroy(MoveRecord(3, 30));
  link.SelectionSet(ObjectRecord(4, 40, 1));
  link.LandscapeReset(land, "Island");
  link.ImportBegin(tex);
  link.ImportEnd();
  link.IgnoredPath("ignored\\path");
  link.SaveWorld("worlds\\out.wrp");
  link.HeightSet(height);
  link.TextureSet(tex);
  link.NameOnly("just a name");
  link.TextureRegister(ObjectRecord(0x0A000011, 0, 0), "grass.rvmat");
  link.LandSelectionAdd(rects[0]);
  link.LandSelectionClear();
  link.ObjectMoveBlock(moves, 2);
  link.SelectionSetBlock(moves, 1);
  link.LandSelectionAddBlock(rects, 2);
  link.HeightSetBlock(heights, 1);
  link.HeightGrid(grid, 3);
  link.TextureGrid(ids, 2);
  link.WaterGrid(grid, 0);
  link.LinkVersion(5);
  link.ObjectMove(MoveRecord(5, 50));
}

const std::vector<std::string> kEveryKind = {
    "Quit",
    "SelectionClear",
    "CursorMove 1 10 11 12 13 14 15 16 17 18 19 20 21",
    "ObjectCreate 2 20 21 22 23 24 25 26 27 28 29 30 31 data3d\\house.t3d",
    "ObjectDestroy 3 30 31 32 33 34 35 36 37 38 39 40 41",
    "SelectionSet 4 1",
    "LandscapeReset 256 320 512 640 50.000000 Island",
    "ImportBegin 3 4 5 6",
    "ImportEnd",
    "IgnoredPath ignored\\path",
    "SaveWorld worlds\\out.wrp",
    "HeightSet 7 8 12.500000",
    "TextureSet 3 4 5 6",
    "NameOnly just a name",
    "TextureRegister 167772177 grass.rvmat",
    "LandSelectionAdd 1.000000 2.000000 3.000000 4.000000",
    "LandSelectionClear",
    "ObjectMoveBlock [21 1 2 3 4 5 6 7 8 9 10 11 12] [22 2 3 4 5 6 7 8 9 10 11 12 13]",
    "SelectionSetBlock [21 1 2 3 4 5 6 7 8 9 10 11 12]",
    "LandSelectionAddBlock [1.000000 2.000000 3.000000 4.000000] [5.000000 6.000000 7.000000 8.000000]",
    "HeightSetBlock [7 8 1095237632 0]",
    "HeightGrid 1.500000 2.500000 3.500000",
    "TextureGrid 9 10",
    "WaterGrid",
    "LinkVersion 5",
    "ObjectMove 5 50 51 52 53 54 55 56 57 58 59 60 61",
};

// A marker that ends a batch: everything before it is dispatched, the marker is returned.
constexpr int32_t kMarker = 77;

void ReceiveUntilMarker(IPlvViewerExchange& link) {
  Ref<SPosMessage> message;
  ASSERT_EQ(link.WaitForMessage({PMLinkVersion}, message, 20000), kPlvDone);
  // An earlier LinkVersion of the batch is the marker's kind too: skip what is not the marker.
  while (static_cast<SPosMessageEx<int32_t>&>(*message).data != kMarker) {
    ASSERT_EQ(link.DispatchPosMessage(*message), kPlvDone);
    ASSERT_EQ(link.WaitForMessage({PMLinkVersion}, message, 20000), kPlvDone);
  }
}

// Both ends of a link of either transport: the viewer connected by its link text, the editor
// from the listener.
struct LinkPair {
  test_support::TempDir dir;
  PlvViewerListener listener;
  Ref<LogReceiver> viewerLog{new LogReceiver}, editorLog{new LogReceiver};
  Ref<IPlvViewerExchange> viewer, editor;

  explicit LinkPair(bool pipe) {
    std::string error;
    std::string text;
    if (pipe) {
      const std::string path = (dir.Path() / "editor.sock").string();
      EXPECT_TRUE(listener.ListenLocal(path, &error)) << error;
      text = "Pipe\\" + path;
    } else {
      EXPECT_TRUE(listener.ListenTcp(0, false, &error)) << error;
      text = "127.0.0.1";
    }
    viewer = ConnectPlvViewerLink(text, viewerLog, &error, listener.Port());
    EXPECT_TRUE(viewer.NotNull()) << error;
    editor = listener.Accept(editorLog, 20000);
    EXPECT_TRUE(editor.NotNull());
  }
};

// ---------------------------------------------------------------------------------------------

TEST(ViewerLinkWire, MessagesAreWrittenInTheRecordLayout) {
  platform::net::Socket a, b;
  ASSERT_TRUE(platform::net::SocketPair(a, b));
  Ref<IPlvViewerExchange> link = new PlvViewerPipe(nullptr, a, a);
  link->SelectionSet(ObjectRecord(7, 1, 1));
  link->ObjectCreate(ObjectRecord(8, 2, 1), "ab");
  link->HeightGrid(nullptr, 0);
  link->LinkVersion(5);
  link->SaveWorld("w");
  link->LandscapeReset(SLandscapePosMessData{64, 96, 128, 160, 12.5f, 0}, "W");
  link->Quit();
  const std::string expected = Bytes()
                                   .I32(8).Object(7, 1).Raw("\x01").Zeros(3)        // SelectionSet, flag 1
                                   .I32(13).I32(78).Object(8, 2).Zeros(4)          // ObjectCreate: 72 + "ab" + NUL + 3; no flag
                                   .Raw("ab").Zeros(4)
                                   .I32(30).I32(0)                                 // HeightGrid, 0 elements
                                   .I32(29).I32(5)                                 // LinkVersion 5
                                   .I32(3).I32(2).Raw("w").Zeros(1)                // SaveWorld "w"
                                   .I32(2).I32(29).I32(64).I32(96).I32(128).I32(160).F32(12.5f).I32(0)
                                   .Raw("W").Zeros(4)                              // LandscapeReset
                                   .I32(1)                                         // Quit
                                   .b;
  std::string got(expected.size(), '\0');
  ASSERT_EQ(platform::net::ReadExact(b, got.data(), got.size()), platform::net::IoResult::Done);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(platform::net::BytesWaiting(b), 0);
}

TEST(ViewerLinkWire, HandWrittenRecordsAreDispatched) {
  platform::net::Socket a, b;
  ASSERT_TRUE(platform::net::SocketPair(a, b));
  Ref<LogReceiver> log = new LogReceiver;
  Ref<IPlvViewerExchange> link = new PlvViewerPipe(log, a, a);
  // A name without its NUL ends at the payload's end; a selection flag 0 unselects. The
  // landscape record is its four sizes (texture x, texture z, land x, land z), the grid size, a
  // reserved int, then one byte of name: the least it can hold.
  const std::string bytes = Bytes()
                                .I32(8).Object(4, 0).Zeros(4)
                                .I32(10).I32(75).Object(0, 0).Zeros(4).Raw("xyz")
                                .I32(30).I32(0)
                                .I32(2).I32(25).I32(16).I32(24).I32(32).I32(40).F32(7.5f).I32(0).Raw("I")
                                .b;
  ASSERT_EQ(platform::net::WriteAll(b, bytes.data(), bytes.size()), platform::net::IoResult::Done);
  EXPECT_EQ(link->ProcessIncoming(), kPlvDone);
  EXPECT_EQ(log->log, (std::vector<std::string>{"SelectionSet 4 0", "NameOnly xyz", "HeightGrid",
                                                "LandscapeReset 16 24 32 40 7.500000 I"}));
  EXPECT_EQ(link->ProcessIncoming(), kPlvNothing);
}

class ViewerLinkTransports : public ::testing::TestWithParam<bool> {};

TEST_P(ViewerLinkTransports, EveryKindTravelsBothWays) {
  LinkPair pair(GetParam());
  ASSERT_TRUE(pair.viewer.NotNull() && pair.editor.NotNull());
  // The viewer announced its version on connecting.
  Ref<SPosMessage> first;
  ASSERT_EQ(pair.editor->WaitForMessage({PMLinkVersion}, first, 20000), kPlvDone);
  EXPECT_EQ(static_cast<SPosMessageEx<int32_t>&>(*first).data, kViewerLinkVersion);

  SendEveryKind(*pair.editor);
  pair.editor->LinkVersion(kMarker);
  EXPECT_EQ(pair.editor->LastResult(), kPlvDone);
  ReceiveUntilMarker(*pair.viewer);
  EXPECT_EQ(pair.viewerLog->log, kEveryKind);

  SendEveryKind(*pair.viewer);
  pair.viewer->LinkVersion(kMarker);
  ReceiveUntilMarker(*pair.editor);
  EXPECT_EQ(pair.editorLog->log, kEveryKind);
}

TEST_P(ViewerLinkTransports, LargeGridsTravelWhole) {
  LinkPair pair(GetParam());
  ASSERT_TRUE(pair.viewer.NotNull() && pair.editor.NotNull());
  std::vector<float> grid(300000);
  for (size_t i = 0; i < grid.size(); i++) grid[i] = static_cast<float>(i);
  struct GridReceiver : PlvViewerReceiver {
    std::vector<float> got;
    void HeightGrid(const float* v, int32_t n) override { got.assign(v, v + n); }
  };
  Ref<GridReceiver> receiver = new GridReceiver;
  static_cast<PlvViewerExchange&>(*pair.viewer).SetReceiver(receiver);
  // Sent from another thread: the message is larger than the socket buffers.
  std::thread sender([&] {
    pair.editor->HeightGrid(grid.data(), static_cast<int32_t>(grid.size()));
    pair.editor->LinkVersion(kMarker);
  });
  ReceiveUntilMarker(*pair.viewer);
  sender.join();
  EXPECT_EQ(pair.editor->LastResult(), kPlvDone);
  EXPECT_EQ(receiver->got, grid);
}

TEST_P(ViewerLinkTransports, APeerThatClosesGivesClosed) {
  LinkPair pair(GetParam());
  ASSERT_TRUE(pair.viewer.NotNull() && pair.editor.NotNull());
  Ref<SPosMessage> message;
  ASSERT_EQ(pair.editor->WaitForMessage({PMLinkVersion}, message, 20000), kPlvDone);
  pair.editor->SelectionClear();
  pair.editor.Free();
  // What was sent before the close still arrives; then the end of the link.
  EXPECT_EQ(pair.viewer->WaitForMessage({PMQuit}, message, kPlvWaitForever), kPlvClosed);
  EXPECT_EQ(pair.viewerLog->log, (std::vector<std::string>{"SelectionClear"}));
  EXPECT_EQ(pair.viewer->ProcessIncoming(), kPlvClosed);
  // A local socket knows at once that nobody reads; TCP learns it only from the peer's reset.
  if (GetParam()) {
    pair.viewer->Quit();
    EXPECT_EQ(pair.viewer->LastResult(), kPlvClosed);
  }
}

TEST_P(ViewerLinkTransports, WaitTimesOutOnlyWithNothingWaiting) {
  LinkPair pair(GetParam());
  ASSERT_TRUE(pair.viewer.NotNull() && pair.editor.NotNull());
  Ref<SPosMessage> message;
  ASSERT_EQ(pair.editor->WaitForMessage({PMLinkVersion}, message, 20000), kPlvDone);
  EXPECT_EQ(pair.editor->WaitForMessage({PMImportEnd}, message, 0), kPlvTimeout);
  EXPECT_EQ(pair.editor->WaitForMessage({PMImportEnd}, message, 1), kPlvTimeout);
  EXPECT_TRUE(message.IsNull());

  // Messages before the awaited kind are dispatched; the awaited one is not.
  std::thread sender([&] {
    pair.viewer->SelectionClear();
    pair.viewer->NameOnly("before");
    pair.viewer->ImportEnd();
    pair.viewer->Quit();
  });
  EXPECT_EQ(pair.editor->WaitForImportEnd(), kPlvDone);
  sender.join();
  EXPECT_EQ(pair.editorLog->log, (std::vector<std::string>{"SelectionClear", "NameOnly before"}));
  ASSERT_EQ(pair.editor->WaitForMessage({PMQuit}, message, 20000), kPlvDone);
  EXPECT_EQ(message->Kind(), PMQuit);
  EXPECT_EQ(pair.editorLog->log.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(PipeAndSocket, ViewerLinkTransports, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pipe" : "Socket"; });

TEST(ViewerLinkPipe, ABurstOfCursorMovesKeepsTheLast) {
  LinkPair pipe(true), socket(false);
  for (LinkPair* pair : {&pipe, &socket}) {
    ASSERT_TRUE(pair->viewer.NotNull() && pair->editor.NotNull());
    pair->editor->CursorMove(MoveRecord(1, 0));
    pair->editor->CursorMove(MoveRecord(2, 0));
    pair->editor->CursorMove(MoveRecord(3, 0));
    pair->editor->ObjectMove(MoveRecord(4, 0));
    pair->editor->CursorMove(MoveRecord(5, 0));
    pair->editor->LinkVersion(kMarker);
    ReceiveUntilMarker(*pair->viewer);
  }
  auto ids = [](const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& line : log) out.push_back(line.substr(0, line.find(' ', line.find(' ') + 1)));
    return out;
  };
  EXPECT_EQ(ids(pipe.viewerLog->log), (std::vector<std::string>{"CursorMove 3", "ObjectMove 4", "CursorMove 5"}));
  EXPECT_EQ(ids(socket.viewerLog->log).size(), 5u);
}

TEST(ViewerLinkPipe, BufferedMessagesLeaveWhenFullOrAtTheEnd) {
  platform::net::Socket a, b;
  ASSERT_TRUE(platform::net::SocketPair(a, b));
  Ref<IPlvViewerExchange> link = new PlvViewerPipe(nullptr, a, a);
  ASSERT_EQ(link->BeginBuffer(100), kPlvDone);
  link->SelectionSet(ObjectRecord(1, 0, 1));  // 76 bytes
  EXPECT_EQ(platform::net::BytesWaiting(b), 0);
  link->SelectionClear();  // 80
  EXPECT_EQ(platform::net::BytesWaiting(b), 0);
  link->SelectionSet(ObjectRecord(2, 0, 1));  // would pass 100: the first two leave
  EXPECT_EQ(platform::net::BytesWaiting(b), 80);
  link->HeightGrid(std::vector<float>(40).data(), 40);  // 168 bytes, larger than the buffer
  EXPECT_EQ(platform::net::BytesWaiting(b), 80 + 76 + 168);
  link->Quit();
  EXPECT_EQ(platform::net::BytesWaiting(b), 80 + 76 + 168);
  EXPECT_EQ(link->EndBuffer(), kPlvDone);
  EXPECT_EQ(platform::net::BytesWaiting(b), 80 + 76 + 168 + 4);

  Ref<IPlvViewerExchange> tcp = new PlvViewerSocket(nullptr, b);
  EXPECT_EQ(tcp->BeginBuffer(100), kPlvFailed);
  EXPECT_EQ(tcp->EndBuffer(), kPlvFailed);
}

// Everything waiting is taken in one read: many messages at once grow the receive buffer past
// 64 KiB; once they are used up, it shrinks back before the next read.
TEST(ViewerLinkPipe, AnIdleReceiveBufferShrinksBack) {
  platform::net::Socket a, b;
  ASSERT_TRUE(platform::net::SocketPair(a, b));
  Ref<LogReceiver> log = new LogReceiver;
  Ref<PlvViewerPipe> link = new PlvViewerPipe(log, a, a);
  constexpr int kMoves = 1000;  // 72 bytes each
  Bytes moves;
  for (int i = 0; i < kMoves; i++) moves.I32(PMObjectMove).Object(i, 0);
  ASSERT_EQ(platform::net::WriteAll(b, moves.b.data(), moves.b.size()), platform::net::IoResult::Done);
  ASSERT_EQ(platform::net::BytesWaiting(a), static_cast<int64_t>(moves.b.size()));

  Ref<SPosMessage> message;
  ASSERT_EQ(link->ReceivePosMessage(message), kPlvDone);
  ASSERT_TRUE(message.NotNull());
  EXPECT_GE(link->ReceiveCapacity(), moves.b.size());
  EXPECT_EQ(link->ProcessIncoming(), kPlvDone);
  EXPECT_EQ(log->log.size(), static_cast<size_t>(kMoves - 1));
  EXPECT_LE(link->ReceiveCapacity(), 65536u);
}

// Records that cannot be read are refused; the link is still there to send.
TEST(ViewerLinkInput, MalformedRecordsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"unused kind 5", Bytes().I32(5).b},
      {"unused kind 20", Bytes().I32(20).Zeros(16).b},
      {"negative kind", Bytes().I32(-1).b},
      {"negative array length", Bytes().I32(PMHeightGrid).I32(-1).b},
      {"array past the payload cap", Bytes().I32(PMObjectMoveBlock).I32(0x7FFFFFFF).b},
      {"grid past the payload cap", Bytes().I32(PMTextureGrid).I32(int32_t(kMaxPosPayloadBytes / 4) + 1).b},
      {"name record shorter than its object", Bytes().I32(PMObjectCreate).I32(71).Zeros(71).b},
      {"landscape record shorter than its sizes", Bytes().I32(PMLandscapeReset).I32(3).Zeros(3).b},
      {"landscape record without its name", Bytes().I32(PMLandscapeReset).I32(24).Zeros(24).b},
      {"path without its NUL", Bytes().I32(PMSaveWorld).I32(0).b},
  };
  for (bool pipe : {true, false}) {
    for (const Case& c : cases) {
      platform::net::Socket a, b;
      ASSERT_TRUE(platform::net::SocketPair(a, b));
      Ref<LogReceiver> log = new LogReceiver;
      Ref<IPlvViewerExchange> link =
          pipe ? Ref<IPlvViewerExchange>(new PlvViewerPipe(log, a, a)) : Ref<IPlvViewerExchange>(new PlvViewerSocket(log, a));
      ASSERT_EQ(platform::net::WriteAll(b, c.bytes.data(), c.bytes.size()), platform::net::IoResult::Done);
      // A refused record leaves the stream at an unknown place: what follows is not read as
      // messages.
      const std::string after = Bytes().I32(PMSelectionClear).b;
      ASSERT_EQ(platform::net::WriteAll(b, after.data(), after.size()), platform::net::IoResult::Done);
      // Nothing more comes: a record taken for valid reads to the end of the stream and gives
      // kPlvClosed instead of waiting for more.
      platform::net::ShutdownWrite(b);
      EXPECT_EQ(link->ProcessIncoming(), kPlvFailed) << c.what << (pipe ? " (pipe)" : " (socket)");
      EXPECT_EQ(link->ProcessIncoming(), kPlvFailed) << c.what;
      EXPECT_TRUE(log->log.empty()) << c.what;
      link->Quit();
      EXPECT_EQ(link->LastResult(), kPlvDone) << c.what;
    }
  }
}

// A length field just under the cap with only a few payload bytes behind it: the payload
// buffer grows with what arrives (one step of 1 MiB at most ahead), never to the length.
TEST(ViewerLinkInput, ALengthFieldAloneCommitsNoPayloadMemory) {
  for (bool pipe : {true, false}) {
    platform::net::Socket a, b;
    ASSERT_TRUE(platform::net::SocketPair(a, b));
    Ref<PlvViewerExchange> link =
        pipe ? Ref<PlvViewerExchange>(new PlvViewerPipe(nullptr, a, a)) : Ref<PlvViewerExchange>(new PlvViewerSocket(nullptr, a));
    const std::string bytes = Bytes().I32(PMTextureGrid).I32(int32_t(kMaxPosPayloadBytes / 4) - 1).Zeros(40).b;
    ASSERT_EQ(platform::net::WriteAll(b, bytes.data(), bytes.size()), platform::net::IoResult::Done);
    platform::net::ShutdownWrite(b);
    EXPECT_EQ(link->ProcessIncoming(), kPlvClosed) << (pipe ? "pipe" : "socket");
    EXPECT_LE(link->PayloadCapacity(), size_t(1) << 20) << (pipe ? "pipe" : "socket");
  }
}

TEST(ViewerLinkInput, UnsendableMessagesAreRefused) {
  platform::net::Socket a, b;
  ASSERT_TRUE(platform::net::SocketPair(a, b));
  Ref<IPlvViewerExchange> link = new PlvViewerPipe(nullptr, a, a);
  EXPECT_EQ(link->SendPosMessage(SPosMessageEmpty(5)), kPlvFailed);
  EXPECT_EQ(link->SendPosMessage(SPosMessageEmpty(20)), kPlvFailed);
  link->SaveWorld(std::string(static_cast<size_t>(kMaxPosPayloadBytes), 'x').c_str());
  EXPECT_EQ(link->LastResult(), kPlvFailed);
  // A payload that is not the record of its kind is not sent, nor dispatched.
  const SPosMessageEmpty emptyMove(PMCursorMove);
  const SPosMessageEx<SMoveObjectPosMessData> moveAsSelection(PMSelectionSet);
  const SPosMessageEx<SLandSelPosMessData> rectangleAsHeight(PMHeightSet);
  const SPosMessageMulti<int32_t> idsAsHeights(PMHeightGrid, {1, 2});
  const SObjectNamePosMessage nameAsLandscape(PMLandscapeReset, {}, "w");
  const SPosMessageEx<int32_t> numberAsQuit(PMQuit, 1);
  Ref<LogReceiver> log = new LogReceiver;
  Ref<IPlvViewerExchange> receiving = new PlvViewerPipe(log, b, b);
  for (const SPosMessage* m : std::initializer_list<const SPosMessage*>{
           &emptyMove, &moveAsSelection, &rectangleAsHeight, &idsAsHeights, &nameAsLandscape, &numberAsQuit}) {
    EXPECT_EQ(link->SendPosMessage(*m), kPlvFailed) << m->Kind();
    EXPECT_EQ(receiving->DispatchPosMessage(*m), kPlvFailed) << m->Kind();
    EXPECT_EQ(link->DispatchPosMessage(*m), kPlvFailed) << m->Kind();
  }
  EXPECT_TRUE(log->log.empty());
  EXPECT_EQ(platform::net::BytesWaiting(b), 0);
  // Without a receiver a used kind is accepted and an unused one is not known.
  EXPECT_EQ(link->DispatchPosMessage(SPosMessageEmpty(PMQuit)), kPlvDone);
  EXPECT_EQ(link->DispatchPosMessage(SPosMessageEmpty(16)), kPlvUnknownKind);
}

TEST(ViewerLinkInput, ATruncatedRecordEndsWithTheClosedPeer) {
  for (bool pipe : {true, false}) {
    platform::net::Socket a, b;
    ASSERT_TRUE(platform::net::SocketPair(a, b));
    Ref<IPlvViewerExchange> link =
        pipe ? Ref<IPlvViewerExchange>(new PlvViewerPipe(nullptr, a, a)) : Ref<IPlvViewerExchange>(new PlvViewerSocket(nullptr, a));
    const std::string bytes = Bytes().I32(PMHeightGrid).I32(1000).Zeros(10).b;
    ASSERT_EQ(platform::net::WriteAll(b, bytes.data(), bytes.size()), platform::net::IoResult::Done);
    b.Reset();
    EXPECT_EQ(link->ProcessIncoming(), kPlvClosed) << (pipe ? "pipe" : "socket");
  }
}

TEST(ViewerLinkInput, APeerThatStallsInsideARecordIsReportedAndDropped) {
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "pipe" : "socket");
    test_support::RecordingFrameFunctions frame;
    platform::net::Socket a, b;
    ASSERT_TRUE(platform::net::SocketPair(a, b));
    Ref<LogReceiver> log(new LogReceiver);
    Ref<PlvViewerExchange> link = pipe ? Ref<PlvViewerExchange>(new PlvViewerPipe(log, a, a))
                                       : Ref<PlvViewerExchange>(new PlvViewerSocket(log, a));
    a.Reset();  // the link holds the viewer's end alone
    link->SetRecordTimeout(20);
    // A whole record, then the kind and 30 of the 68 bytes of the next; the editor's end stays
    // open and sends nothing more.
    const std::string bytes = Bytes().I32(PMSelectionClear).I32(PMObjectMove).Object(5, 1.0f).b.substr(0, 4 + 4 + 30);
    ASSERT_EQ(platform::net::WriteAll(b, bytes.data(), bytes.size()), platform::net::IoResult::Done);

    // The frame's receive returns: the whole record was dispatched, the cut one ends the link.
    EXPECT_EQ(link->ProcessIncoming(), kPlvTimeout);
    EXPECT_EQ(log->log, (std::vector<std::string>{"SelectionClear"}));
    ASSERT_EQ(frame.Logs().size(), 1u);
    EXPECT_NE(frame.Logs()[0].find("the peer is dropped"), std::string::npos) << frame.Logs()[0];
    // The peer was dropped: its end reads the end of the stream.
    char byte = 0;
    size_t got = 0;
    EXPECT_EQ(platform::net::ReadSome(b, &byte, 1, &got), platform::net::IoResult::Closed);
    // Later frames see the ended link at once.
    EXPECT_EQ(link->ProcessIncoming(), kPlvTimeout);
  }
}

TEST(ViewerLinkInput, AWorldPathOutsideTheDataFolderIsNotSaved) {
  test_support::RecordingFrameFunctions frame;
  Ref<LogReceiver> log(new LogReceiver);
  platform::net::Socket a, b;
  ASSERT_TRUE(platform::net::SocketPair(a, b));
  Ref<PlvViewerExchange> link(new PlvViewerSocket(log, a));
  for (const char* path : {"/etc/passwd", "..\\..\\out.wrp", "worlds\\..\\..\\x.wrp", "c:\\x.wrp", "\\\\host\\x.wrp", ""}) {
    EXPECT_EQ(link->DispatchPosMessage(SLoadSavePosMessage(PMSaveWorld, {}, path)), kPlvDone) << path;
  }
  EXPECT_TRUE(log->log.empty());
  EXPECT_EQ(frame.Logs().size(), 6u);
  EXPECT_EQ(link->DispatchPosMessage(SLoadSavePosMessage(PMSaveWorld, {}, "worlds\\island.wrp")), kPlvDone);
  EXPECT_EQ(log->log, (std::vector<std::string>{"SaveWorld worlds\\island.wrp"}));
}

TEST(ViewerLinkConnect, LinkTexts) {
  const PlvPipeTarget handles = ParsePlvPipeTarget("1A2B,401");
  EXPECT_TRUE(handles.handles);
  EXPECT_EQ(handles.window, 0x1A2Bu);
  EXPECT_EQ(handles.message, 0x401u);
  const PlvPipeTarget text = ParsePlvPipeTarget("Terrain Editor Link");
  EXPECT_FALSE(text.handles);
  EXPECT_EQ(text.windowText, "Terrain Editor Link");
  EXPECT_FALSE(ParsePlvPipeTarget("1A2B,401x").handles);
  EXPECT_NE(PlvPipeSocketPath(0x1A2B, 0x401).find("viewer-link-1A2B-401"), std::string::npos);

  std::string error;
  EXPECT_TRUE(ConnectPlvViewerLink("not an address", nullptr, &error).IsNull());
  EXPECT_FALSE(error.empty());
  test_support::TempDir dir;
  error.clear();
  EXPECT_TRUE(ConnectPlvViewerLink("pipe\\" + (dir.Path() / "nobody.sock").string(), nullptr, &error).IsNull());
  EXPECT_FALSE(error.empty());
}

// The editor link's socket connects to an address: true when the connection is made; a
// failed connection leaves a closed link.
TEST(ViewerLinkSocket, ConnectToAnAddress) {
  platform::net::Socket listening;
  uint16_t port = 0;
  std::string error;
  listening = platform::net::ListenTcp(0, false, &port, &error);
  ASSERT_TRUE(listening.IsOpen()) << error;
  Ref<PlvViewerSocket> link = new PlvViewerSocket(nullptr, platform::net::Socket());
  EXPECT_TRUE(link->Connect("127.0.0.1", port, &error)) << error;
  platform::net::Socket accepted = platform::net::Accept(listening, 20000);
  ASSERT_TRUE(accepted.IsOpen());
  link->LinkVersion(3);
  EXPECT_EQ(link->LastResult(), kPlvDone);
  listening.Reset();
  accepted.Reset();
  EXPECT_FALSE(link->Connect("127.0.0.1", port, &error));
  EXPECT_FALSE(link->Connect("not an address", port, &error));
}

// A receiver that says when it is deleted.
class TrackedReceiver : public PlvViewerReceiver {
public:
  explicit TrackedReceiver(bool& deleted) : deleted_(deleted) {}
  ~TrackedReceiver() override { deleted_ = true; }

private:
  bool& deleted_;
};

// A connection that fails leaves the receiver as it was, even one that nobody holds yet; a
// link that is made holds it for its life.
TEST(ViewerLinkConnect, AFailedConnectionLeavesTheReceiverAlone) {
  test_support::TempDir dir;
  bool deleted = false;
  TrackedReceiver* receiver = new TrackedReceiver(deleted);
  EXPECT_TRUE(ConnectPlvViewerLink("pipe\\" + (dir.Path() / "nobody.sock").string(), receiver).IsNull());
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(ConnectPlvViewerLink("not an address", receiver).IsNull());
  ASSERT_FALSE(deleted);
  PlvViewerListener listener;
  ASSERT_TRUE(listener.ListenTcp(0, false));
  EXPECT_TRUE(listener.Accept(receiver, 0).IsNull());
  ASSERT_FALSE(deleted);
  EXPECT_EQ(receiver->RefCounter(), 0);

  Ref<IPlvViewerExchange> link = ConnectPlvViewerLink("127.0.0.1", receiver, nullptr, listener.Port());
  ASSERT_TRUE(link.NotNull());
  EXPECT_EQ(receiver->RefCounter(), 1);
  Ref<IPlvViewerExchange> editor = listener.Accept(nullptr, 20000);
  ASSERT_TRUE(editor.NotNull());
  editor->SelectionClear();
  Ref<SPosMessage> message;
  ASSERT_EQ(link->WaitForMessage({PMSelectionClear}, message, 20000), kPlvDone);
  link.Free();
  EXPECT_TRUE(deleted);  // the link was its only holder
}

// Listening at a path replaces a socket file that nobody listens at any more, and leaves one
// that is still listened at, and anything that is not a socket, alone.
TEST(ViewerLinkConnect, ListeningTakesOnlyAStaleSocketPath) {
  test_support::TempDir dir;
  const std::string path = (dir.Path() / "editor.sock").string();
  std::string error;
  {
    PlvViewerListener gone;
    ASSERT_TRUE(gone.ListenLocal(path, &error)) << error;
  }
  ASSERT_TRUE(std::filesystem::exists(path));  // closing leaves the file
  PlvViewerListener live;
  ASSERT_TRUE(live.ListenLocal(path, &error)) << error;

  PlvViewerListener second;
  error.clear();
  EXPECT_FALSE(second.ListenLocal(path, &error));
  EXPECT_NE(error.find("listener"), std::string::npos) << error;
  // The live listener still has its path: a viewer reaches it.
  Ref<IPlvViewerExchange> viewer = ConnectPlvViewerLink("pipe\\" + path, nullptr, &error);
  ASSERT_TRUE(viewer.NotNull()) << error;
  Ref<IPlvViewerExchange> editor;
  Ref<SPosMessage> message;
  // The probe of the refused listen arrives first and closes at once; the viewer follows.
  for (int i = 0; i < 2 && message.IsNull(); i++) {
    editor = live.Accept(nullptr, 20000);
    ASSERT_TRUE(editor.NotNull());
    if (editor->WaitForMessage({PMLinkVersion}, message, 20000) != kPlvDone) message.Free();
  }
  ASSERT_TRUE(message.NotNull());
  EXPECT_EQ(static_cast<SPosMessageEx<int32_t>&>(*message).data, kViewerLinkVersion);

  const std::string plain = dir.WriteFile("plain.sock", "data").string();
  EXPECT_FALSE(second.ListenLocal(plain, &error));
  EXPECT_EQ(error.find("not a socket"), 0u) << error;
}

}  // namespace
