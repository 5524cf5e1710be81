// Feeds random viewer window messages with random shared-section contents to the handler, as a
// tool posting to the program's main window would. Input: a 16-bit section size (the section
// holds 1 .. 8192 bytes), that many bytes of section contents, then messages of 10 bytes each:
// message index, parameter selector, wParam (32 bits), lParam (32 bits).
//
// Selector bits 0-1 make wParam the raw value or a handle of the section, the mutex or the
// event; bits 2-4 make lParam the raw value, a handle of the section, the mutex or the event,
// an atom, the tool's reply window, the program's main window or the link's inherited section
// handle; bit 5 makes the block's first field name the event, bit 6 sets the inherited section
// and mutex first, bit 7 makes wParam the link's inherited mutex handle.
//
// One section, mutex and event serve the whole input, with the tool's view of the section kept
// mapped; before each message the section is filled again from the input (and what the handler
// may write is zeroed), and the program gets fresh handles of its own. The handler must close
// exactly the handles a message hands it to close, never the link's own (checked by the count
// of open handles right after it); nothing it was handed may stay open. The link's reply
// window stays from one message to the next, its handles and pending requests do not. What the
// handler posts is then taken off the queue as the pump would: whatever reaches the main window
// goes back to the handler (a reply loop never ends and is caught), anything else must have
// gone to the link's reply window or to the reply window of the block that was answered.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/main_window.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/atom_table.hpp"
#include "platform/os/kernel_objects.hpp"
#include "platform/window/window.hpp"

namespace {

constexpr uint32_t kMessages[] = {0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8010,
                                  0x8011, 0x8012, 0x8014, 0x8015, 0x8017, 0x8018, 0x8019, 0x8008, 0x83FF};
constexpr size_t kMostSection = 8192;
// The handler writes into a block no further than the end of the scene-state block.
constexpr size_t kMostWritten = 48;
// Replies one message may set off through the main window before they count as a loop.
constexpr int kMostRepliesHandled = 64;

int64_t Procedure(platform::WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The tool's objects of one input: its own handles, its view of the section, and the copies
// handed to the program for the current message.
struct ToolObjects {
  platform::ObjectHandle section = 0, mutex = 0, event = 0;
  platform::SectionView view;
  std::vector<platform::ObjectHandle> handedOver;

  platform::ObjectHandle HandOver(platform::ObjectHandle own) {
    const platform::ObjectHandle copy = platform::DuplicateObjectHandle(own);
    handedOver.push_back(copy);
    return copy;
  }
  // Closes what the program was handed and left open (the handler's to close or not).
  void CloseHandedOver() {
    for (platform::ObjectHandle handle : handedOver)
      if (handle != 0 && platform::IsObjectHandle(handle)) platform::CloseObjectHandle(handle);
    handedOver.clear();
  }
  ~ToolObjects() {
    CloseHandedOver();
    view.Unmap();
    for (platform::ObjectHandle handle : {section, mutex, event})
      if (handle != 0) platform::CloseObjectHandle(handle);
  }
};

// The kind of the object an open handle names: a handle of the input's section, mutex or
// event (the tool's own or a copy handed over), or none.
enum class Kind { None, Section, Mutex, Event };

Kind KindOf(const ToolObjects& objects, platform::ObjectHandle handle) {
  if (handle == 0 || !platform::IsObjectHandle(handle)) return Kind::None;
  if (platform::SharedSectionSize(handle) > 0) return Kind::Section;
  if (handle == objects.mutex) return Kind::Mutex;
  if (handle == objects.event) return Kind::Event;
  // A copy names the object of one of the tool's handles; the event is the one a set manual
  // event answers for.
  return platform::IsEventHandleSet(handle) ? Kind::Event : Kind::Mutex;
}

bool IsLinkHandle(platform::ObjectHandle handle) {
  return handle != 0 && (handle == ViewerSectionHandle || handle == ViewerMutexHandle);
}

// The open handles the handler must close for the message: the inherited handle a new one
// replaces (0x8002, 0x8003), the block's mutex and section (0x8014, 0x8015), the section of a
// scene-state block (0x8018 kinds 0 and 1) or of a controller block (0x8019), and the event a
// mapped block of those two names; never the link's own section or mutex.
std::set<platform::ObjectHandle> HandlesToRelease(const ToolObjects& objects, uint32_t message, uint64_t wParam,
                                                  uint64_t lParam) {
  std::set<platform::ObjectHandle> out;
  const platform::ObjectHandle w = static_cast<uint32_t>(wParam), l = static_cast<uint32_t>(lParam);
  auto open = [&](platform::ObjectHandle h) {
    if (KindOf(objects, h) != Kind::None) out.insert(h);
  };
  auto handed = [&](platform::ObjectHandle h) {
    if (!IsLinkHandle(h)) open(h);
  };
  // Every section handle names the input's one section: the block is the tool's view.
  auto blockEvent = [&]() {
    if (KindOf(objects, l) != Kind::Section || objects.view.Size() < 4) return;
    const platform::ObjectHandle event = Read32(objects.view.Data());
    if (event != l && KindOf(objects, event) == Kind::Event) out.insert(event);
  };
  switch (message) {
    case 0x8002:
    case 0x8003: {
      const platform::ObjectHandle previous = message == 0x8002 ? ViewerSectionHandle : ViewerMutexHandle;
      if (previous != l) open(previous);
      break;
    }
    case 0x8014:
    case 0x8015:
      handed(w);
      handed(l);
      break;
    case 0x8018:
      if (w == 0 || w == 1) {
        blockEvent();
        handed(l);
      }
      break;
    case 0x8019:
      blockEvent();
      handed(l);
      break;
    default:
      break;
  }
  return out;
}

// Takes the thread's queue off as the pump would: messages to the main window go back to the
// handler, a bounded number of them; every other message must be addressed to the link's reply
// window or to `blockReply` (the reply window of the model or material block just answered).
void PumpReplies(platform::WindowHandle blockReply) {
  platform::WindowMessage posted;
  int handled = 0;
  while (platform::PeekAppMessage(&posted, 0)) {
    if (IsViewerLinkMessage(posted)) {
      if (++handled > kMostRepliesHandled) std::abort();  // a reply loop through the main window
      HandleViewerMessage(posted);
      continue;
    }
    if (posted.window == 0 || (posted.window != ViewerReplyWindow && posted.window != blockReply)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::WindowHandle reply = [] {
    GFrameFunctions = BaseFrameFunctions();  // warnings stay quiet
    SetViewerMode(true);
    MainWindow = platform::CreateAppWindow(platform::WindowDescription(), Procedure);
    return platform::CreateAppWindow(platform::WindowDescription(), Procedure);
  }();
  if (size < 2) return 0;
  const size_t baselineHandles = platform::OpenObjectHandleCount();
  const size_t baselineAtoms = platform::GlobalAtomCount();
  const size_t sectionSize = (data[0] | size_t(data[1]) << 8) % kMostSection + 1;
  data += 2;
  size -= 2;
  const size_t contentSize = size < sectionSize ? size : sectionSize;
  const std::vector<uint8_t> content(data, data + contentSize);
  data += contentSize;
  size -= contentSize;
  const size_t zeroEnd = sectionSize < kMostWritten ? sectionSize : kMostWritten;

  {
    ToolObjects objects;
    objects.section = platform::CreateSharedSection(sectionSize);
    objects.mutex = platform::CreateMutexObject(false);
    // Set and manual-reset: a wait on it never blocks the single fuzzing thread.
    objects.event = platform::CreateEventObject(true, true);
    if (!objects.view.Map(objects.section)) std::abort();
    uint8_t* block = objects.view.Data();

    for (; size >= 10; data += 10, size -= 10) {
      // The section as the input gives it, what lies past the contents zero as in a new one.
      std::memcpy(block, content.data(), content.size());
      if (zeroEnd > content.size()) std::memset(block + content.size(), 0, zeroEnd - content.size());
      // Bit 5: the block's event field names a real event.
      if ((data[1] & 0x20) != 0 && sectionSize >= 4) {
        const platform::ObjectHandle event = objects.HandOver(objects.event);
        std::memcpy(block, &event, 4);
      }
      const size_t atomsBefore = platform::GlobalAtomCount();
      platform::Atom atom = 0;
      auto param = [&](uint32_t source, uint32_t raw) -> uint64_t {
        switch (source) {
          case 1: return objects.HandOver(objects.section);
          case 2: return objects.HandOver(objects.mutex);
          case 3: return objects.HandOver(objects.event);
          case 4: {
            std::string text(reinterpret_cast<const char*>(content.data()), content.size());
            text = text.substr(0, text.find('\0')).substr(0, platform::kMostAtomTextBytes);
            atom = platform::AddGlobalAtom(text.empty() ? std::string("x;y") : text);
            return atom;
          }
          case 5: return reply;
          case 6: return MainWindow;
          case 7: return ViewerSectionHandle;
          default: return raw;
        }
      };
      // Bit 6: the inherited section and mutex are set first.
      if ((data[1] & 0x40) != 0) {
        HandleViewerMessage({MainWindow, 0x8002, 0, static_cast<int64_t>(objects.HandOver(objects.section))});
        HandleViewerMessage({MainWindow, 0x8003, 0, static_cast<int64_t>(objects.HandOver(objects.mutex))});
      }
      const uint32_t message = kMessages[data[0] % (sizeof(kMessages) / sizeof(kMessages[0]))];
      uint64_t wParam = param(data[1] & 3, Read32(data + 2));
      // Bit 7: wParam is the link's own mutex.
      if ((data[1] & 0x80) != 0) wParam = ViewerMutexHandle;
      const uint64_t lParamBits = param((data[1] >> 2) & 7, Read32(data + 6));
      // The reply window of a model or material block, read before the handler may write.
      const platform::WindowHandle blockReply =
          (message == 0x8014 || message == 0x8015) && sectionSize >= 4 ? Read32(block) : 0;
      // What the handler is handed to close, counted before it runs: a leak (a handle it keeps
      // open) or a handle it closes without being handed it shows in the count before this
      // message's own clean-up closes what is left.
      const std::set<platform::ObjectHandle> released = HandlesToRelease(objects, message, wParam, lParamBits);
      const size_t handlesBefore = platform::OpenObjectHandleCount();
      HandleViewerMessage({MainWindow, message, wParam, static_cast<int64_t>(static_cast<int32_t>(lParamBits))});
      if (platform::OpenObjectHandleCount() != handlesBefore - released.size()) std::abort();
      PumpReplies(blockReply);
      if (atom != 0 && platform::GlobalAtomCount() > atomsBefore) platform::DeleteGlobalAtom(atom);
      // Inherited handles of this message's copies go with them. The reply window is no
      // handle: it stays for the messages after, as a tool announces it once.
      const platform::WindowHandle replyWindow = ViewerReplyWindow;
      ResetViewerLink();
      ViewerReplyWindow = replyWindow;
      objects.CloseHandedOver();
    }
  }
  ResetViewerLink();
  QuitRequested = false;
  RedrawRequested = false;
  if (platform::OpenObjectHandleCount() > baselineHandles) std::abort();
  if (platform::GlobalAtomCount() > baselineAtoms) std::abort();
  return 0;
}
