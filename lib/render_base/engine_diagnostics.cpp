// The engine's end-of-frame diagnostics: the frame-rate read-outs and graph, the low-frame-rate
// warning square and the on-screen message lines.

#include "render_base/engine_diagnostics.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/math/math_utils.hpp"
#include "render_base/engine.hpp"

// Draws the frame-rate figures, the warning square and the message lines, all from
// Engine::DrawDiagnostics, working from the engine's frame timing and the global LowFpsDetection
// mode. Messages enter through EngineScreenText or Engine::ShowMessage, wait in messages_ with an
// expiry tick, and leave in DrawDiagnostics after they have been drawn. The shell takes part only
// through the function pointers in GetEngineShellHooks, which are tested before each call.
// FpsGraph reads the engine's history in place, and DrawDiagnostics puts it on the graph list.
int32_t LowFpsDetection = 0;

// The static is built on the first call, so the shell can install its pointers at any point of
// start-up. It writes them through the returned reference.
EngineShellHooks& GetEngineShellHooks() {
  static EngineShellHooks hooks;
  return hooks;
}

// Reads backwards from the end of the array, so `history` must hold all kFrameHistory entries even
// for a small n. An n of zero or less gives 0.
float FrameHistoryPeak(const uint32_t* history, int n) {
  n = std::min(n, Engine::kFrameHistory);
  if (n <= 0) return 0.0f;
  // An odd n puts the extra entry in the older part: n = 5 gives 2 newest and 3 older. With n = 1
  // the first loop is empty and the second takes the only entry at weight 1.
  const int newest = n / 2;
  const uint32_t* end = history + Engine::kFrameHistory;
  float peak = static_cast<float>(end[-1]);
  for (int i = 0; i < newest; i++) peak = std::min(peak, static_cast<float>(end[-1 - i]));
  float weight = 1.0f;
  // The growing weight makes an old entry count less towards the minimum: after ten steps a 20 ms
  // entry competes as about 20.6.
  for (int i = newest; i < n; i++) {
    peak = std::min(peak, static_cast<float>(end[-1 - i]) * weight);
    weight *= 1.003f;
  }
  return peak;
}

// `index` is not checked and must lie in 0..kFrameHistory - 1. With `peak`, `second` is the same
// for every index, as it is computed from the whole history each time.
void FpsGraph::GetValue(bool peak, int index, float& value, float& second) const {
  value = static_cast<float>(history_[Engine::kFrameHistory - 1 - index]);
  second = peak ? FrameHistoryPeak(history_, Engine::kFrameHistory) : value;
}

namespace {

// Indexed by warning level and rising, so level 0 is the most severe. The zero averages match only
// an average of zero or less, which leaves the decision to the minimum for any positive average.
constexpr float kMinFpsThreshold[3] = {14.0f, 18.0f, 19.5f};
constexpr float kAvgFpsThreshold[3] = {0.0f, 0.0f, 0.0f};
constexpr uint32_t kWarningColor[3] = {0x80FF0000u, 0x60FF8000u, 0x40FFFF00u};
// Indexed by LowFpsDetection itself, so it has one entry more than the threshold tables: mode 0
// tests nothing.
const char* const kDetectionNames[4] = {"None", "Minimal", "Relaxed", "Strict"};

// Called by the application's on-screen text hooks while an engine exists.
}  // namespace

// Without an engine the id comes back unchanged, so a negative one stays negative and asks for a
// new line again next time.
int EngineScreenText(int id, const void* source, int milliseconds, const char* text) {
  return TheEngine ? TheEngine->ShowMessage(id, source, milliseconds, text) : id;
}

// A line is identified by id and source together: showing the same pair again replaces its text
// and restarts its time, while the same id from another source gets its own line. A negative id
// takes the next free number, which the caller needs to update the line later.
int Engine::ShowMessage(int id, const void* source, int durationMs, const char* text) {
  if (id < 0) id = nextMessageId_++;
  // The sum may wrap with the tick counter; the expiry test in DrawDiagnostics allows for that.
  const uint32_t expiry = AppTickCount() + static_cast<uint32_t>(durationMs);
  for (int i = 0; i < messages_.Size(); i++) {
    EngineMessage& m = messages_[i];
    if (m.id == id && m.source == source) {
      m.text = RStringCT(text ? text : "");
      m.expiry = expiry;
      return id;
    }
  }
  EngineMessage line;
  line.id = id;
  line.source = source;
  line.expiry = expiry;
  line.text = RStringCT(text ? text : "");
  messages_.Add(line);
  return id;
}

// Nothing here looks for duplicates, and DrawDiagnostics adds its graph on every pass with
// showFps_ on, so the list relies on ClearDiagGraphs between passes.
void Engine::AddDiagGraph(IDiagGraph* graph) {
  if (graph) diagGraphs_.Add(graph);
}

void Engine::ClearDiagGraphs() { diagGraphs_.Clear(); }

void Engine::DrawDiagnostics() {
  const EngineShellHooks& hooks = GetEngineShellHooks();
  // The press is consumed, so holding the key does not step the mode every frame.
  if (hooks.inputKeyPressedOnce && hooks.inputKeyPressedOnce(8, true)) {
    LowFpsDetection = (LowFpsDetection + 1) % 4;
    ShowDiagTextF(500, "Low fps detection %s", kDetectionNames[LowFpsDetection]);
  }

  TextDrawParams shadow;
  shadow.font = debugFont_.GetRef();
  shadow.size = 0.02f;
  shadow.shadow = 1;
  shadow.color = PackedColor(0xFF000000u);
  TextDrawParams normal = shadow;
  normal.color = PackedColor(Color(1.0f, 0.8f, 0.5f, 0.8f));
  TextDrawParams warning = shadow;
  warning.color = PackedColor(Color(1.0f, 0.7f, 0.2f, 0.8f));
  // The shadow offset is a thousandth of the UI area but at least one pixel; on an area 800 wide
  // the product is only 0.8, and a zero offset would hide the shadow under the text.
  const Point2 offset(static_cast<float>(std::max(1, ToIntFast(static_cast<float>(UIAreaWidth()) * 0.001f))),
                      static_cast<float>(std::max(1, ToIntFast(static_cast<float>(UIAreaHeight()) * 0.001f))));
  // A read-out: its shadow, then itself.
  auto readOut = [&](const Point2& ui, const TextDrawParams& style, const char* line) {
    const Point2 at = UIToScreen(ui);
    DrawTextPixels(Point2(at.x + offset.x, at.y + offset.y), shadow, line);
    DrawTextPixels(at, style, line);
  };
  char text[64];

  if (showFps_ > 0) {
    // Made once and kept. It holds a pointer to frameHistory_, not a copy, so new frames show up
    // without rebuilding it.
    if (!fpsGraph_) fpsGraph_ = new FpsGraph(frameHistory_);
    AddDiagGraph(fpsGraph_.GetRef());
    // Milliseconds to frames per second: 20 ms gives 50. A duration of 0 is shown as 1000 instead
    // of dividing by zero.
    const float instant = lastFrameDuration_ == 0 ? 1000.0f : 1000.0f / static_cast<float>(lastFrameDuration_);
    float average = 0.0f, minimum = 0.0f;
    // With vertical sync, durations count in whole refreshes: at 60 Hz an average of 2 refreshes
    // gives 30. The longest frame yields the minimum rate.
    if (IsFrameRateVSynced()) {
      average = static_cast<float>(GetRefreshRate()) / GetAvgFrameDurationInRefreshes();
      minimum = static_cast<float>(GetRefreshRate()) / static_cast<float>(GetMaxFrameDurationInRefreshes());
    } else {
      average = 1000.0f / AvgFrameDuration(64);
      // This duration is in seconds, unlike the milliseconds of AvgFrameDuration, hence 1 and not
      // 1000.
      minimum = 1.0f / GetMaxRecentFrameDuration();
    }
    std::snprintf(text, sizeof text, "iFPS %7.2f", instant);
    readOut(Point2(0.05f, 0.05f), normal, text);
    std::snprintf(text, sizeof text, "aFPS %7.2f", average);
    readOut(Point2(0.05f, 0.07f), normal, text);
    std::snprintf(text, sizeof text, "mFPS %7.2f", minimum);
    readOut(Point2(0.05f, 0.09f), minimum < 16.0f ? warning : normal, text);
  } else if (LowFpsDetection > 0 && hooks.isMissionViewActive && hooks.isMissionViewActive()) {
    float minimum = 0.0f, average = 0.0f;
    if (IsFrameRateVSynced()) {
      minimum = static_cast<float>(GetRefreshRate()) / static_cast<float>(GetMaxFrameDurationInRefreshes());
      average = static_cast<float>(GetRefreshRate()) / GetAvgFrameDurationInRefreshes();
    } else {
      minimum = 1000.0f / static_cast<float>(MaxFrameDuration(64));
      average = 1000.0f / AvgFrameDuration(64);
    }
    // Mode m tests the first m thresholds; the cap keeps the index inside the tables. A minimum of
    // 19 in Strict fails 14 and 18 but meets 19.5, so level 2 (yellow) is drawn; in Relaxed it
    // draws nothing.
    const int modes = std::min<int>(LowFpsDetection, 3);
    int level = -1;
    // Stops at the first match, so the most severe level wins.
    for (int i = 0; i < modes && level < 0; i++) {
      if (minimum <= kMinFpsThreshold[i] || average <= kAvgFpsThreshold[i]) level = i;
    }
    if (level >= 0) {
      Draw2DOneColor(MipInfo{}, PackedColor(kWarningColor[level]), UIRectToScreen(Rect2D{0.05f, 0.08f, 0.04f, 0.04f}),
                     kFullScreenClip, 0);
      if (LowFpsDetection == 1 || LowFpsDetection == 2) {
        std::snprintf(text, sizeof text, "aFPS %7.2f", average);
        readOut(Point2(0.05f, 0.05f), normal, text);
        std::snprintf(text, sizeof text, "mFPS %7.2f", minimum);
        readOut(Point2(0.05f, 0.07f), normal, text);
      }
    }
  }

  if (messages_.Size() == 0) return;
  // Gives each line a steady row from frame to frame, whatever order they were added in. Sources
  // are compared as integers because `<` on unrelated pointers has no specified result.
  std::sort(messages_.Data(), messages_.Data() + messages_.Size(), [](const EngineMessage& a, const EngineMessage& b) {
    if (a.id != b.id) return a.id < b.id;
    return reinterpret_cast<uintptr_t>(a.source) < reinterpret_cast<uintptr_t>(b.source);
  });
  TextDrawParams message;
  message.font = debugFont_.GetRef();
  message.size = debugTextSize_;
  message.shadow = 1;
  message.color = PackedColor(0xFFFFFFFFu);
  float widest = 0.0f;
  // Serves both as the width of the backdrop, in fractions of the UI width, and as the test for
  // whether there is anything to draw.
  for (int i = 0; i < messages_.Size(); i++) widest = std::max(widest, TextWidthParams(message, messages_[i].text.CStr()));
  // The signed difference survives wrapping of the tick counter: expiry 5 against a frame start of
  // 0xFFFFFFFB gives 10, still alive. It holds while the two are less than 2^31 ms apart.
  const auto expired = [this](const EngineMessage& m) { return static_cast<int32_t>(m.expiry - lastFrameStart_) <= 0; };
  if (widest > 0.0f) {
    const float w = static_cast<float>(UIAreaWidth());
    const float h = static_cast<float>(UIAreaHeight());
    // Draw2D takes area units, so the fractions are multiplied by the area size here, while the
    // text below passes its fractions to UIToScreen.
    Draw2D(MipInfo{}, PackedColor(Color(0.0f, 0.0f, 0.0f, 0.8f)),
           Rect2D{w * 0.03125f, h * 0.0025f, w * widest, static_cast<float>(messages_.Size()) * debugTextSize_ * h},
           kFullScreenClip, 0);
    float y = 0.0025f;
    for (int i = 0; i < messages_.Size(); i++) {
      const Point2 at = UIToScreen(Point2(0.03125f, y));
      DrawTextPixels(Point2(at.x + offset.x, at.y + offset.y), shadow, messages_[i].text.CStr());
      DrawTextPixels(at, message, messages_[i].text.CStr());
      y += debugTextSize_;
    }
  }
  // Expired lines go also when nothing could be drawn (no debug font): they must not pile up.
  for (int i = messages_.Size() - 1; i >= 0; i--) {
    // Going from the last line to the first keeps a deletion from shifting lines not yet visited.
    // As this follows the drawing, even a line with a very short duration can appear once.
    if (expired(messages_[i])) messages_.Delete(i);
  }
}
