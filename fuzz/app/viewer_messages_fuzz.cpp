// Feeds random viewer window messages with random shared-section contents to the handler, as a
// tool posting to the program's window would. Input: a 16-bit section size, that many bytes of
// section contents, then messages of 10 bytes each: message index, parameter selector, wParam
// (32 bits), lParam (32 bits). The selector makes a parameter a handle of a fresh section,
// mutex or event, an atom or the reply window instead of the raw value; before each message
// the section is filled again from the input. The handler must close exactly the handles a
// message hands it to close (checked by the count of open handles right after it, before the
// message's objects are freed); every object made for a message is freed after it, and nothing
// the handler was handed may stay open.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/diagnostics/app_state.hpp"
#include "app/viewer/viewer_messages.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/atom_table.hpp"
#include "platform/os/kernel_objects.hpp"
#include "platform/window/window.hpp"

namespace {

constexpr uint32_t kMessages[] = {0x8000, 0x8001, 0x8002, 0x8003, 0x8004, 0x8005, 0x8006, 0x8007, 0x8010,
                                  0x8011, 0x8012, 0x8014, 0x8015, 0x8017, 0x8018, 0x8019, 0x8008, 0x83FF};
constexpr size_t kMostSection = 8192;

int64_t Procedure(platform::WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The objects of one message: the tool's own handles and the copies handed to the program.
struct MessageObjects {
  platform::ObjectHandle section = 0, mutex = 0, event = 0;
  std::vector<platform::ObjectHandle> handedOver;

  platform::ObjectHandle HandOver(platform::ObjectHandle own) {
    const platform::ObjectHandle copy = platform::DuplicateObjectHandle(own);
    handedOver.push_back(copy);
    return copy;
  }
  ~MessageObjects() {
    for (platform::ObjectHandle handle : handedOver)
      if (handle != 0 && platform::IsObjectHandle(handle)) platform::CloseObjectHandle(handle);
    for (platform::ObjectHandle handle : {section, mutex, event})
      if (handle != 0 && platform::IsObjectHandle(handle)) platform::CloseObjectHandle(handle);
  }
};

// The kind of the object an open handle names: a handle of the message's section, mutex or
// event (the tool's own or a copy handed over), or none.
enum class Kind { None, Section, Mutex, Event };

Kind KindOf(const MessageObjects& objects, platform::ObjectHandle handle) {
  if (handle == 0 || !platform::IsObjectHandle(handle)) return Kind::None;
  if (platform::SharedSectionSize(handle) > 0) return Kind::Section;
  if (handle == objects.mutex) return Kind::Mutex;
  if (handle == objects.event) return Kind::Event;
  // A copy names the object of one of the tool's handles; events are the ones a set manual
  // event answers for.
  return platform::IsEventHandleSet(handle) ? Kind::Event : Kind::Mutex;
}

// The open handles the handler must close for the message: the inherited handle a new one
// replaces (0x8002, 0x8003), the block's mutex and section (0x8014, 0x8015), the section of a
// scene-state block (0x8018 kinds 0 and 1) or of a controller block (0x8019), and the event a
// mapped block of those two names.
std::set<platform::ObjectHandle> HandlesToRelease(const MessageObjects& objects, uint32_t message, uint64_t wParam,
                                                  uint64_t lParam) {
  std::set<platform::ObjectHandle> out;
  const platform::ObjectHandle w = static_cast<uint32_t>(wParam), l = static_cast<uint32_t>(lParam);
  auto open = [&](platform::ObjectHandle h) {
    if (KindOf(objects, h) != Kind::None) out.insert(h);
  };
  auto blockEvent = [&]() {
    if (KindOf(objects, l) != Kind::Section || platform::SharedSectionSize(l) < 4) return;
    platform::SectionView view;
    if (!view.Map(l)) return;
    const platform::ObjectHandle event = Read32(view.Data());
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
      open(w);
      open(l);
      break;
    case 0x8018:
      if (w == 0 || w == 1) {
        blockEvent();
        open(l);
      }
      break;
    case 0x8019:
      blockEvent();
      open(l);
      break;
    default:
      break;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const platform::WindowHandle reply = [] {
    GFrameFunctions = BaseFrameFunctions();  // warnings stay quiet
    SetViewerMode(true);
    return platform::CreateAppWindow(platform::WindowDescription(), Procedure);
  }();
  if (size < 2) return 0;
  const size_t baselineHandles = platform::OpenObjectHandleCount();
  const size_t baselineAtoms = platform::GlobalAtomCount();
  size_t sectionSize = (data[0] | size_t(data[1]) << 8) % kMostSection + 1;
  data += 2;
  size -= 2;
  const size_t contentSize = size < sectionSize ? size : sectionSize;
  const std::vector<uint8_t> content(data, data + contentSize);
  data += contentSize;
  size -= contentSize;

  for (; size >= 10; data += 10, size -= 10) {
    MessageObjects objects;
    objects.section = platform::CreateSharedSection(sectionSize);
    objects.mutex = platform::CreateMutexObject(false);
    // Set and manual-reset: a wait on it never blocks the single fuzzing thread.
    objects.event = platform::CreateEventObject(true, true);
    {
      platform::SectionView view;
      if (!view.Map(objects.section)) std::abort();
      std::memcpy(view.Data(), content.data(), content.size());
      // Bit 5: the block's event field names a real event.
      if ((data[1] & 0x20) != 0 && view.Size() >= 4) {
        const platform::ObjectHandle event = objects.HandOver(objects.event);
        std::memcpy(view.Data(), &event, 4);
      }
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
        default: return raw;
      }
    };
    // Bit 6: the inherited section and mutex are set first.
    if ((data[1] & 0x40) != 0) {
      HandleViewerMessage({reply, 0x8002, 0, static_cast<int64_t>(objects.HandOver(objects.section))});
      HandleViewerMessage({reply, 0x8003, 0, static_cast<int64_t>(objects.HandOver(objects.mutex))});
    }
    const uint32_t message = kMessages[data[0] % (sizeof(kMessages) / sizeof(kMessages[0]))];
    const uint64_t wParam = param(data[1] & 3, Read32(data + 2));
    const uint64_t lParamBits = param((data[1] >> 2) & 7, Read32(data + 6));
    // What the handler is handed to close, counted before it runs: a leak (a handle it keeps
    // open) or a handle it closes without being handed it shows in the count before this
    // message's own clean-up closes what is left.
    const std::set<platform::ObjectHandle> released = HandlesToRelease(objects, message, wParam, lParamBits);
    const size_t handlesBefore = platform::OpenObjectHandleCount();
    HandleViewerMessage({reply, message, wParam, static_cast<int64_t>(static_cast<int32_t>(lParamBits))});
    if (platform::OpenObjectHandleCount() != handlesBefore - released.size()) std::abort();
    if (atom != 0 && platform::GlobalAtomCount() > atomsBefore) platform::DeleteGlobalAtom(atom);
    // Inherited handles of this message's objects go with them.
    ResetViewerLink();
  }
  ResetViewerLink();
  platform::WindowMessage drained;
  while (platform::PeekAppMessage(&drained, 0)) {
  }
  QuitRequested = false;
  RedrawRequested = false;
  if (platform::OpenObjectHandleCount() > baselineHandles) std::abort();
  if (platform::GlobalAtomCount() > baselineAtoms) std::abort();
  return 0;
}
