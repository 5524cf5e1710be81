#pragma once

// The viewer's window messages: in viewer mode the terrain editor and the model tools post
// application messages (0x8000 .. 0x83FF) to the main window, with handles of shared sections,
// mutexes and events and global atoms for texts. The pump hands each one to
// HandleViewerMessage; outside viewer mode the handler does nothing. Work that needs the world
// or the engine at a quiet moment (showing a model, the viewer time, the viewer command) is
// left pending here for the pump's deferred work.
//
// Every size and offset read from a message or a shared block is checked against the section
// it names before a byte is read: a block that does not fit is refused with a warning and its
// handles are closed. Replies go only to the link's own reply window (announced with
// kMsgViewerReplyWindow, or carried by a model or material block), never to a window a message
// names, and never to the program's own main window: the pump would hand such a reply back to
// this handler, which would answer it again, and the queue would never empty. Floats a message
// carries (weather, aperture, a controller's value, the viewer time) are taken only when they
// are finite. A message that hands over handles to close never closes the link's own section
// or mutex with them: the link keeps both.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/kernel_objects.hpp"
#include "platform/window/window.hpp"

// Message numbers (wParam, lParam as posted).
constexpr uint32_t kMsgViewerParentData = 0x8000;      // -, size: a model through the inherited section
constexpr uint32_t kMsgViewerQuit = 0x8001;            // the program quits
constexpr uint32_t kMsgViewerSection = 0x8002;         // -, section handle to inherit
constexpr uint32_t kMsgViewerMutex = 0x8003;           // -, mutex handle guarding that section
constexpr uint32_t kMsgViewerReplyWindow = 0x8004;     // -, the window replies go to
constexpr uint32_t kMsgViewerTime = 0x8005;            // -, viewer time x 65536
constexpr uint32_t kMsgViewerRunScript = 0x8006;       // -, atom of a script file
constexpr uint32_t kMsgViewerShowDisplay = 0x8007;     // -, atom of "file;class"
constexpr uint32_t kMsgViewerWeather = 0x8010;         // overcast or -1 (query), fog (float bits)
constexpr uint32_t kMsgViewerAdvanceTime = 0x8011;     // seconds, non-zero: reply with the time of day
constexpr uint32_t kMsgViewerLightColours = 0x8012;    // -, non-zero: reply with the main light's colours
constexpr uint32_t kMsgViewerModelBlock = 0x8014;      // mutex, section: a model with its name
constexpr uint32_t kMsgViewerMaterialBlock = 0x8015;   // mutex, section: a material's new text
constexpr uint32_t kMsgViewerModelShown = 0x8016;      // sent by the pump once a model shows
constexpr uint32_t kMsgViewerCommand = 0x8017;         // -, atom of the viewer command text
constexpr uint32_t kMsgViewerSceneState = 0x8018;      // kind 0 .. 5, section or value
constexpr uint32_t kMsgViewerAnimationSource = 0x8019; // -, section: a controller's value
constexpr uint32_t kMsgViewerLast = 0x83FF;

// Waits for the tools' mutexes, in milliseconds.
constexpr uint32_t kParentDataWaitMs = 2000;
constexpr uint32_t kBlockWaitMs = 10000;

// Most characters read from an atom: script file and command texts, "file;class" texts.
constexpr size_t kViewerAtomPathChars = 260;
constexpr size_t kViewerAtomDisplayChars = 512;

// A model waiting to be shown by the pump.
struct ViewerPendingModel {
  bool pending = false;
  std::vector<uint8_t> data;
  int32_t size = 0;
  std::string name;
};

// A text waiting for the model viewer.
struct ViewerPendingCommand {
  bool pending = false;
  std::string text;
};

// The viewer link (process globals).
extern platform::WindowHandle ViewerReplyWindow;      // 0: none
extern platform::ObjectHandle ViewerSectionHandle;    // inherited section for model transfers
extern platform::ObjectHandle ViewerMutexHandle;      // inherited mutex guarding it
extern ViewerPendingModel PendingModel;
extern float PendingViewerTime;                       // -1: none
extern ViewerPendingCommand PendingCommand;

// Handles one message 0x8000 .. 0x83FF in viewer mode; any other message, or any message
// outside viewer mode, is left alone.
void HandleViewerMessage(const platform::WindowMessage& message);

// Whether the pump hands `message` to HandleViewerMessage: in viewer mode, a message
// 0x8000 .. 0x83FF posted to the main window. Application messages of the thread's other
// windows are the pump's to drop.
bool IsViewerLinkMessage(const platform::WindowMessage& message);

// Posts a reply to the link's reply window (nothing without one). A reply window that is the
// program's own main window is refused with a warning.
void PostViewerReply(uint32_t message, uint64_t wParam, int64_t lParam);

// Drops the pending model (data and name).
void ReleasePendingModel();

// Closes the inherited handles and forgets the reply window and everything pending (the
// shut-down order runs it once the world is gone; tests too).
void ResetViewerLink();

// A colour of three channels (0 .. 1) as a system colour value: red in the low byte, then
// green and blue, each channel x 255 rounded.
uint32_t ViewerColourValue(const float rgb[3]);
