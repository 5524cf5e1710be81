/*
 * Handles window messages from an external tool that drives the viewer: HandleViewerMessage picks
 * a handler by message number, and the handler unpacks the two parameters as numbers, float bits,
 * atoms or handles to shared memory. Values for the scene go straight to the shell services, while
 * a model, a viewer time and a command are parked in the pending globals. Answers go through
 * PostToTool, normally to ViewerReplyWindow, so that window has to be known before a handler can
 * reply. Block handlers check sizes and offsets against the mapped view before reading, since the
 * tool supplies them. ResetViewerLink returns the link's state to its starting values.
 */
#include "app/viewer/viewer_messages.hpp"

#include <cmath>
#include <cstring>

#include "app/diagnostics/app_state.hpp"
#include "app/diagnostics/window_services.hpp"
#include "app/main_window.hpp"
#include "app/shell_services.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "platform/os/atom_table.hpp"

// 0 means no tool window is known, and replies are then dropped. It is set by its own message or
// by an accepted model block.
platform::WindowHandle ViewerReplyWindow = 0;
// This handle and the mutex below stay owned by the link between messages. They are closed only
// when a different handle replaces them or the link is reset.
platform::ObjectHandle ViewerSectionHandle = 0;
platform::ObjectHandle ViewerMutexHandle = 0;
ViewerPendingModel PendingModel;
// -1 is the value before any time has arrived, and ResetViewerLink restores it.
float PendingViewerTime = -1.0f;
ViewerPendingCommand PendingCommand;

namespace {

constexpr const char* kTimeoutText = "Timeout during waiting for data";
constexpr const char* kLockFailedText = "Lock object failed";

// Shared block of a model transfer.
constexpr size_t kModelReplyWindow = 0;
constexpr size_t kModelViewerTime = 8;
constexpr size_t kModelDataSize = 12;
// The model's bytes start here and its NUL-terminated name follows them directly: with 100 bytes
// of data the name begins at 16 + 100 = 116.
constexpr size_t kModelData = 16;
// Shared block of a material update; the two offsets count from kMaterialBase.
constexpr size_t kMaterialReplyWindow = 0;
constexpr size_t kMaterialNameOffset = 4;
constexpr size_t kMaterialTextOffset = 8;
constexpr size_t kMaterialTextLength = 12;
// This is both the header's length and the origin of the two offsets, so a stored name offset of 0
// means byte 16 of the block.
constexpr size_t kMaterialBase = 16;
// Shared block of the scene state.
constexpr size_t kSceneEvent = 0;
constexpr size_t kSceneDone = 4;
constexpr size_t kSceneOvercast = 8;
constexpr size_t kSceneFog = 12;
constexpr size_t kSceneAperture = 16;
constexpr size_t kSceneTimeOfDay = 20;
constexpr size_t kSceneFirstColour = 24;
// Each colour is three 4-byte floats, so the second starts at 24 + 12 = 36 and the block ends at
// 36 + 12 = 48.
constexpr size_t kSceneSecondColour = 36;
constexpr size_t kSceneBlockSize = 48;
// Shared block of an animation controller.
constexpr size_t kControllerEvent = 0;
constexpr size_t kControllerValue = 8;
constexpr size_t kControllerLower = 12;
constexpr size_t kControllerUpper = 16;
constexpr size_t kControllerName = 20;

constexpr float kSecondsPerDay = 86400.0f;

// Copies the bytes out instead of casting the pointer, which keeps the read valid at an unaligned
// offset. There is no bounds check here: the caller must have checked that offset + 4 lies inside
// the view.
uint32_t ReadU32(const uint8_t* block, size_t offset) {
  uint32_t value;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}
float ReadF32(const uint8_t* block, size_t offset) {
  float value;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}
void WriteU32(uint8_t* block, size_t offset, uint32_t value) { std::memcpy(block + offset, &value, sizeof(value)); }
void WriteF32(uint8_t* block, size_t offset, float value) { std::memcpy(block + offset, &value, sizeof(value)); }

// The 32 bits a message parameter carries.
uint32_t Low32(uint64_t value) { return static_cast<uint32_t>(value); }
// Reinterprets the low 32 bits as a float and does not convert the number: 0x3F800000 gives 1.0,
// not 1065353216.0.
float FloatBits(uint64_t value) {
  const uint32_t bits = Low32(value);
  float result;
  std::memcpy(&result, &bits, sizeof(result));
  return result;
}
// The inverse of FloatBits. The upper 32 bits of the result are zero, so a negative float is not
// sign-extended when the value is later cast to a signed parameter: -1.0 travels as 0xBF800000.
uint64_t BitsOfFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

void CloseIfOpen(platform::ObjectHandle handle) {
  if (handle != 0) platform::CloseObjectHandle(handle);
}

// Closes a handle a message hands over to be closed. The link's own section and mutex stay
// open: the link goes on using them for the next transfer.
void CloseHandedOver(platform::ObjectHandle handle) {
  if (handle == 0) return;
  if (handle == ViewerSectionHandle || handle == ViewerMutexHandle) {
    WarningMessage("Viewer message names the link's own handle %u: it stays open", handle);
    return;
  }
  platform::CloseObjectHandle(handle);
}

// Posts to a tool's window. The program's own main window is refused: the pump hands what
// arrives there back to HandleViewerMessage, and a reply that is answered again never ends.
void PostToTool(platform::WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (window == 0) return;
  if (window == MainWindow) {
    WarningMessage("Viewer reply 0x%04X to the program's own window refused", message);
    return;
  }
  platform::PostAppMessage(window, message, wParam, lParam);
}

// A float a message carries is taken only when it is finite: NaN or an infinity would become
// the world's weather or aperture, a controller's value or the model's phase.
bool IsFiniteValue(float value, uint32_t message, const char* what) {
  if (std::isfinite(value)) return true;
  WarningMessage("Viewer message 0x%04X: %s %g is not a finite number; nothing changed", message, what, value);
  return false;
}

// The NUL-terminated text at `offset` of the view; false when it does not end inside the view.
bool ReadBlockText(const platform::SectionView& view, uint64_t offset, std::string& text) {
  // This has to come before the subtraction below, which would wrap round for an offset past the
  // end. An offset equal to the size is refused too, as not even a terminator would fit there.
  if (offset >= view.Size()) return false;
  const char* start = reinterpret_cast<const char*>(view.Data() + offset);
  const void* end = std::memchr(start, 0, view.Size() - static_cast<size_t>(offset));
  if (!end) return false;
  text.assign(start, static_cast<const char*>(end));
  return true;
}

// The text of a global atom (at most maxChars characters); the atom is deleted once read.
bool TakeAtomText(int64_t lParam, size_t maxChars, std::string& text) {
  const platform::Atom atom = static_cast<platform::Atom>(lParam);
  if (!platform::GetGlobalAtomName(atom, &text, maxChars)) return false;
  // Deletes the reference that came with the message, so a handler can take the text of an atom
  // only once and must keep the string.
  platform::DeleteGlobalAtom(atom);
  return true;
}

// Replaces the pending model with a copy of size bytes.
void SetPendingModel(const uint8_t* data, size_t size, std::string name) {
  // The old model is released first, so `data` must not point into PendingModel.data. The name is
  // a copy of its own and survives the release.
  ReleasePendingModel();
  PendingModel.data.assign(data, data + size);
  // Fits because ReceiveModelBlock has already refused sizes above INT32_MAX.
  PendingModel.size = static_cast<int32_t>(size);
  PendingModel.name = std::move(name);
  PendingModel.pending = true;
}

// Replaces an inherited handle; the previous one is closed when it differs.
void ReplaceHandle(platform::ObjectHandle& slot, int64_t lParam) {
  const platform::ObjectHandle handle = Low32(static_cast<uint64_t>(lParam));
  // When the tool sends the same handle again it must stay open, because closing it would leave
  // the slot holding a dead handle. A parameter of 0 closes the old handle and empties the slot.
  if (slot != 0 && slot != handle) platform::CloseObjectHandle(slot);
  slot = handle;
}

// Takes a block's mutex: false with the warning of the failure when it cannot be had.
bool LockBlock(platform::ObjectHandle mutex) {
  const platform::WaitResult result = platform::WaitForObjectHandle(mutex, kBlockWaitMs);
  if (result == platform::WaitResult::Signalled) return true;
  WarningMessage("%s", result == platform::WaitResult::Timeout ? kTimeoutText : kLockFailedText);
  return false;
}

// Messages 0x8014 and 0x8015: a block behind the message's mutex. The body runs with the
// mutex held and the whole section mapped; both handles are closed afterwards in every case.
template <typename Body>
void WithLockedBlock(const platform::WindowMessage& message, Body body) {
  const platform::ObjectHandle mutex = Low32(message.wParam);
  const platform::ObjectHandle section = Low32(static_cast<uint64_t>(message.lParam));
  if (LockBlock(mutex)) {
    platform::SectionView view;
    // When the section cannot be mapped the body is skipped, but the mutex is still released and
    // both handles are still closed.
    if (view.Map(section)) body(view);
    // The release needs an open handle, so it comes before the closing below.
    platform::ReleaseMutexHandle(mutex);
  }
  CloseHandedOver(mutex);
  CloseHandedOver(section);
}

void ReceiveModelBlock(const platform::SectionView& view) {
  const uint8_t* block = view.Data();
  if (view.Size() < kModelData) {
    WarningMessage("Model block of %zu bytes is shorter than its %zu-byte header", view.Size(), kModelData);
    return;
  }
  const uint32_t size = ReadU32(block, kModelDataSize);
  std::string name;
  // The first test relies on the header check above, without which the subtraction could wrap. The
  // name's offset is added in 64 bits so that a huge size cannot wrap to a small offset. Data
  // filling the view to its last byte is refused, as no room is left for the name.
  if (size > view.Size() - kModelData || size > INT32_MAX ||
      !ReadBlockText(view, kModelData + uint64_t(size), name)) {
    WarningMessage("Model block: %u bytes of data and a name do not fit in its %zu bytes", size, view.Size());
    return;
  }
  const platform::WindowHandle reply = ReadU32(block, kModelReplyWindow);
  // Answers the window named in the block, since ViewerReplyWindow is only updated further down.
  // The block's mutex is still held at this point, so a tool that locks it before reusing the
  // block cannot change the data before it is copied.
  PostToTool(reply, kMsgViewerModelBlock, 0, 0);
  SetPendingModel(block + kModelData, size, std::move(name));
  // The model is taken without a viewer time that is no number; the pending one stays.
  const float viewerTime = ReadF32(block, kModelViewerTime);
  if (IsFiniteValue(viewerTime, kMsgViewerModelBlock, "viewer time")) PendingViewerTime = viewerTime;
  ViewerReplyWindow = reply;
  RedrawRequested = true;
}

void ReceiveMaterialBlock(const platform::SectionView& view) {
  const uint8_t* block = view.Data();
  if (view.Size() < kMaterialBase) {
    WarningMessage("Material block of %zu bytes is shorter than its %zu-byte header", view.Size(), kMaterialBase);
    return;
  }
  const platform::WindowHandle reply = ReadU32(block, kMaterialReplyWindow);
  // Widened to 64 bits before adding: in 32 bits an offset near 4 GB plus 16 would wrap to a small
  // number and pass the checks.
  const uint64_t nameAt = kMaterialBase + uint64_t(ReadU32(block, kMaterialNameOffset));
  const uint64_t textAt = kMaterialBase + uint64_t(ReadU32(block, kMaterialTextOffset));
  const uint64_t textLength = ReadU32(block, kMaterialTextLength);
  std::string name;
  bool updated = false;
  // The text has an explicit length and needs no terminator. Comparing textAt with the size first
  // keeps the subtraction from wrapping. An empty text that starts exactly at the end of the view
  // is accepted.
  if (!ReadBlockText(view, nameAt, name) || textAt > view.Size() || textLength > view.Size() - textAt) {
    WarningMessage("Material block: a name at %llu or %llu bytes of text at %llu pass its %zu bytes",
                   static_cast<unsigned long long>(nameAt), static_cast<unsigned long long>(textLength),
                   static_cast<unsigned long long>(textAt), view.Size());
  } else {
    const std::string text(reinterpret_cast<const char*>(block + textAt), static_cast<size_t>(textLength));
    updated = GetShellServices().UpdateMaterial(name, text);
  }
  // The tool is answered for a refused block as well: wParam is 1 when the shell reported an
  // update, and 0 when it did not or the block was malformed.
  PostToTool(reply, kMsgViewerMaterialBlock, updated ? 1 : 0, 0);
  RedrawRequested = true;
}

void FillSceneState(uint8_t* block) {
  ShellServices& services = GetShellServices();
  float first[3], second[3];
  services.WorldMainLightColours(first, second);
  for (int i = 0; i < 3; ++i) {
    // Channel i lies 4 * i bytes into its colour, so the first colour fills offsets 24, 28 and 32
    // and the second 36, 40 and 44.
    WriteF32(block, kSceneFirstColour + 4 * size_t(i), first[i]);
    WriteF32(block, kSceneSecondColour + 4 * size_t(i), second[i]);
  }
  float overcast, fog;
  services.WorldGetWeather(overcast, fog);
  WriteF32(block, kSceneOvercast, overcast);
  WriteF32(block, kSceneFog, fog);
  WriteF32(block, kSceneAperture, services.WorldGetAperture());
  WriteU32(block, kSceneTimeOfDay, static_cast<uint32_t>(std::lrint(services.WorldTimeOfDay() * kSecondsPerDay)));
  // Written last, after the other fields have been filled in.
  WriteU32(block, kSceneDone, 1);
}

// A block with a value that is no finite number is refused whole.
void ApplySceneState(const uint8_t* block) {
  ShellServices& services = GetShellServices();
  const float overcast = ReadF32(block, kSceneOvercast), fog = ReadF32(block, kSceneFog);
  const float aperture = ReadF32(block, kSceneAperture);
  // All three floats are checked before the first setter runs, so a bad aperture cannot leave new
  // weather applied beside the old aperture.
  if (!IsFiniteValue(overcast, kMsgViewerSceneState, "overcast") || !IsFiniteValue(fog, kMsgViewerSceneState, "fog") ||
      !IsFiniteValue(aperture, kMsgViewerSceneState, "aperture")) {
    return;
  }
  services.WorldSetWeather(overcast, fog);
  services.WorldSetAperture(aperture);
  services.WorldSetTimeOfDay(static_cast<int32_t>(ReadU32(block, kSceneTimeOfDay)));
  // Comes after weather, aperture and time have been set, so that the lighting is worked out from
  // the new values.
  services.WorldUpdateLighting();
  RedrawRequested = true;
}

// Wakes the tool waiting on the event a block names and closes that event. A block whose
// field names no event (another kind of handle, or none) leaves that handle alone: the block
// may not close the link's section or mutex.
void SignalBlockEvent(const platform::SectionView& view, size_t offset) {
  // Also called for blocks that were refused as too short, so the event field itself may lie
  // outside the view.
  if (view.Size() < offset + 4) return;
  const platform::ObjectHandle event = ReadU32(view.Data(), offset);
  if (event != 0 && platform::SetEventHandle(event)) platform::CloseObjectHandle(event);
}

// Message 0x8018 kinds 0 (fill the block) and 1 (take the block).
void SceneStateBlock(platform::ObjectHandle section, bool fill) {
  platform::SectionView view;
  if (view.Map(section)) {
    if (view.Size() < kSceneBlockSize) {
      WarningMessage("Scene-state block of %zu bytes is shorter than its %zu bytes", view.Size(), kSceneBlockSize);
    } else if (fill) {
      FillSceneState(view.Data());
    } else {
      ApplySceneState(view.Data());
    }
    // Signalled after the block has been filled or applied, because the tool may read it as soon
    // as it wakes. A block refused for its size is signalled too, so the tool is not left waiting.
    SignalBlockEvent(view, kSceneEvent);
  }
  CloseHandedOver(section);
}

void SceneState(const platform::WindowMessage& message) {
  ShellServices& services = GetShellServices();
  const platform::ObjectHandle section = Low32(static_cast<uint64_t>(message.lParam));
  // lParam has a different meaning for each kind: a section handle for 0 and 1, float bits for 2
  // to 4, and signed seconds for 5. Both readings are prepared here, and each case uses only the
  // one that fits.
  const float value = FloatBits(static_cast<uint64_t>(message.lParam));
  float overcast, fog;
  switch (Low32(message.wParam)) {
    case 0:
      SceneStateBlock(section, true);
      break;
    case 1:
      SceneStateBlock(section, false);
      break;
    case 2:
      if (!IsFiniteValue(value, kMsgViewerSceneState, "overcast")) break;
      // Overcast and fog can only be set together, so the current pair is read first and the one
      // not named by the message is written back unchanged. Kind 3 does the same for fog.
      services.WorldGetWeather(overcast, fog);
      services.WorldSetWeather(value, fog);
      break;
    case 3:
      if (!IsFiniteValue(value, kMsgViewerSceneState, "fog")) break;
      services.WorldGetWeather(overcast, fog);
      services.WorldSetWeather(overcast, value);
      break;
    case 4:
      if (IsFiniteValue(value, kMsgViewerSceneState, "aperture")) services.WorldSetAperture(value);
      break;
    case 5:
      services.WorldAdvanceClock(static_cast<int32_t>(Low32(static_cast<uint64_t>(message.lParam))));
      break;
    default:
      break;
  }
}

void AnimationSource(const platform::WindowMessage& message) {
  const platform::ObjectHandle section = Low32(static_cast<uint64_t>(message.lParam));
  platform::SectionView view;
  if (view.Map(section)) {
    std::string name;
    // The name is the last field, so finding its end inside the view also proves that the value
    // and the two limits before it can be read and written.
    if (view.Size() <= kControllerName || !ReadBlockText(view, kControllerName, name)) {
      WarningMessage("Controller block of %zu bytes holds no name ending inside it", view.Size());
    } else if (const float value = ReadF32(view.Data(), kControllerValue);
               IsFiniteValue(value, kMsgViewerAnimationSource, "controller value")) {
      uint8_t* block = view.Data();
      // Starts as the range 0 to 1, which is what the tool gets back if the call leaves the limits
      // alone.
      float lower = 0.0f, upper = 1.0f;
      GetShellServices().WorldSetViewerAnimationSource(name.c_str(), value, lower, upper);
      WriteF32(block, kControllerLower, lower);
      WriteF32(block, kControllerUpper, upper);
      RedrawRequested = true;
    }
    // Runs after the limits are written, so the tool finds them on waking. It also runs when the
    // name or the value was refused, and the limits in the block are then untouched.
    SignalBlockEvent(view, kControllerEvent);
  }
  CloseHandedOver(section);
}

void RunScript(int64_t lParam) {
  std::string file;
  if (TakeAtomText(lParam, kViewerAtomPathChars, file)) GetShellServices().WorldAddScript(file);
  // The tool waits for this answer before it goes on.
  PostViewerReply(kMsgViewerRunScript, 0, 0);
}

void ShowDisplay(int64_t lParam) {
  std::string text;
  if (!TakeAtomText(lParam, kViewerAtomDisplayChars, text)) return;
  // Only the first semicolon separates: "a;b;c" is passed on as "a" and "b;c". Text without one is
  // ignored, though its atom has been used up by then.
  const size_t separator = text.find(';');
  if (separator == std::string::npos) return;
  GetShellServices().WorldShowDisplay(text.substr(0, separator), text.substr(separator + 1));
}

void Weather(const platform::WindowMessage& message) {
  ShellServices& services = GetShellServices();
  // A wParam of -1 asks for the weather instead of setting it, and is answered only if lParam is
  // not 0. It cannot be mistaken for an overcast value, because the bits 0xFFFFFFFF are a NaN as a
  // float, which the setting path refuses anyway.
  if (static_cast<int32_t>(Low32(message.wParam)) == -1) {
    if (message.lParam == 0) return;
    float overcast, fog;
    services.WorldGetWeather(overcast, fog);
    PostViewerReply(kMsgViewerWeather, BitsOfFloat(overcast), static_cast<int64_t>(BitsOfFloat(fog)));
    return;
  }
  const float overcast = FloatBits(message.wParam), fog = FloatBits(static_cast<uint64_t>(message.lParam));
  if (!IsFiniteValue(overcast, kMsgViewerWeather, "overcast") || !IsFiniteValue(fog, kMsgViewerWeather, "fog")) return;
  services.WorldSetWeather(overcast, fog);
  RedrawRequested = true;
}

void AdvanceTime(const platform::WindowMessage& message) {
  ShellServices& services = GetShellServices();
  const int32_t seconds = static_cast<int32_t>(Low32(message.wParam));
  // The seconds are signed. With 0 the clock is left alone, but the lighting is still updated and
  // a redraw requested, so a message can be used just to refresh or to ask for the time.
  if (seconds != 0) services.WorldAdvanceClock(seconds);
  services.WorldUpdateLighting();
  RedrawRequested = true;
  if (message.lParam != 0) {
    // Read after the clock has moved, so the reply holds the new time in seconds: a quarter of a
    // day gives 21600.
    const long timeOfDay = std::lrint(services.WorldTimeOfDay() * kSecondsPerDay);
    PostViewerReply(kMsgViewerAdvanceTime, 0, static_cast<int64_t>(timeOfDay));
  }
}

void LightColours(const platform::WindowMessage& message) {
  if (message.lParam == 0) return;
  float first[3], second[3];
  GetShellServices().WorldMainLightColours(first, second);
  PostViewerReply(kMsgViewerLightColours, ViewerColourValue(first), static_cast<int64_t>(ViewerColourValue(second)));
}

void TakeCommand(int64_t lParam) {
  std::string text;
  // The result is not checked: if the atom cannot be read, a command with empty text still becomes
  // pending. A command that is already pending is overwritten, as there is no queue.
  TakeAtomText(lParam, kViewerAtomPathChars, text);
  PendingCommand.text = std::move(text);
  PendingCommand.pending = true;
}

}  // namespace

void PostViewerReply(uint32_t message, uint64_t wParam, int64_t lParam) {
  PostToTool(ViewerReplyWindow, message, wParam, lParam);
}

bool IsViewerLinkMessage(const platform::WindowMessage& message) {
  // The test for window 0 matters while MainWindow is still 0: without it, a message addressed to
  // no window would compare equal and be taken for one from the tool.
  return ViewerMode() && message.message >= kMsgViewerParentData && message.message <= kMsgViewerLast &&
         message.window != 0 && message.window == MainWindow;
}

void ReleasePendingModel() {
  PendingModel.pending = false;
  PendingModel.data.clear();
  // clear() alone keeps the vector's capacity, so this asks for the memory of a possibly large
  // model to be given back.
  PendingModel.data.shrink_to_fit();
  PendingModel.size = 0;
  PendingModel.name.clear();
}

void ResetViewerLink() {
  CloseIfOpen(ViewerSectionHandle);
  CloseIfOpen(ViewerMutexHandle);
  // Zeroed right after closing, so that a second reset or a later ReplaceHandle does not close the
  // same handles again.
  ViewerSectionHandle = 0;
  ViewerMutexHandle = 0;
  ViewerReplyWindow = 0;
  ReleasePendingModel();
  PendingViewerTime = -1.0f;
  PendingCommand = ViewerPendingCommand();
}

// Packs the first channel into the lowest byte: {1.0, 0.5, 0.0} gives 255, 128 and 0, which is
// 0x000080FF.
uint32_t ViewerColourValue(const float rgb[3]) {
  uint32_t value = 0;
  for (int i = 0; i < 3; ++i) {
    const float scaled = rgb[i] * 255.0f;
    // Channels outside 0 .. 1 (bright lights) stay within their byte.
    const long channel = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : std::lrint(scaled);
    value |= static_cast<uint32_t>(channel) << (8 * i);
  }
  return value;
}

void HandleViewerMessage(const platform::WindowMessage& message) {
  if (!ViewerMode()) return;
  switch (message.message) {
    case kMsgViewerParentData:
      ReceiveParentData(static_cast<uint64_t>(message.lParam));
      // Returns the tool's own lParam once the data has been received. The reply is dropped if no
      // reply window has been set by then.
      PostViewerReply(kMsgViewerParentData, 0, message.lParam);
      break;
    case kMsgViewerQuit:
      QuitRequested = true;
      break;
    case kMsgViewerSection:
      ReplaceHandle(ViewerSectionHandle, message.lParam);
      break;
    case kMsgViewerMutex:
      ReplaceHandle(ViewerMutexHandle, message.lParam);
      break;
    case kMsgViewerReplyWindow:
      ViewerReplyWindow = Low32(static_cast<uint64_t>(message.lParam));
      break;
    case kMsgViewerTime:
      // The time arrives as signed 16.16 fixed point: 98304 / 65536 = 1.5. The cast to int32_t
      // keeps negative times, so 0xFFFF0000 gives -1.0, the same value as when no time is pending.
      PendingViewerTime = static_cast<float>(static_cast<int32_t>(Low32(static_cast<uint64_t>(message.lParam)))) / 65536.0f;
      break;
    case kMsgViewerRunScript:
      RunScript(message.lParam);
      break;
    case kMsgViewerShowDisplay:
      ShowDisplay(message.lParam);
      break;
    case kMsgViewerWeather:
      Weather(message);
      break;
    case kMsgViewerAdvanceTime:
      AdvanceTime(message);
      break;
    case kMsgViewerLightColours:
      LightColours(message);
      break;
    case kMsgViewerModelBlock:
      // The handler runs while the block's mutex is held, so it copies out what it keeps, as the
      // view is gone once this call returns.
      WithLockedBlock(message, ReceiveModelBlock);
      break;
    case kMsgViewerMaterialBlock:
      WithLockedBlock(message, ReceiveMaterialBlock);
      break;
    case kMsgViewerCommand:
      TakeCommand(message.lParam);
      break;
    case kMsgViewerSceneState:
      SceneState(message);
      break;
    case kMsgViewerAnimationSource:
      AnimationSource(message);
      break;
    default:
      break;
  }
}
