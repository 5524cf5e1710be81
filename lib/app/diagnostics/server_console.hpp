#pragma once

// The dedicated server's console, the clipboard and the animation parameter tweaker.
//
// The console is a text console here: its output lines go to standard output, and standard
// input is read by the console thread. The console thread owns the console window record
// (MainWindow on a server) and its message loop: application message 1 (0x8001) closes it,
// and it ends once AppClosing is set. Stop requests from outside (SIGINT, SIGTERM) stand for
// closing the console window; the dedicated loop sees them (frame_loop.cpp).
//
// Input is outside data: it is cut into lines by ConsoleLineReader (a line holds at most
// kMaxConsoleLine bytes, the rest of a longer line is dropped; control characters become '?')
// and queued, at most kMaxQueuedConsoleLines lines, for the main thread (TakeConsoleInput).
// Output lines have their control characters replaced too, so a text from a peer (a player's
// name) cannot drive the terminal.
//
// ConsoleMessage runs on the main thread; the console thread only reads and queues.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings/rstring.hpp"

struct ConsoleTitleState;

constexpr size_t kMaxConsoleLine = 1024;
constexpr size_t kMaxQueuedConsoleLines = 64;

// Cuts a byte stream into lines. A line ends at "\n"; a "\r" before it is dropped. Bytes below
// 0x20 (tab excepted) and 0x7F become '?'. A line longer than kMaxConsoleLine bytes is cut
// there and the rest up to its end is dropped (counted in Truncated).
class ConsoleLineReader {
public:
  using LineCallback = std::function<void(std::string_view line)>;
  explicit ConsoleLineReader(LineCallback callback) : callback_(std::move(callback)) {}

  void Feed(const char* data, size_t length);
  // The end of the input: a last line without "\n" is delivered.
  void Finish();
  // Lines that were cut.
  uint32_t Truncated() const { return truncated_; }

private:
  void Deliver();
  // Adds one byte, or cuts the line when it is full.
  void Append(char c);

  LineCallback callback_;
  std::string line_;
  bool pendingCr_ = false;
  bool skipping_ = false;
  uint32_t truncated_ = 0;
};

// `text` with the control characters of the reader's rule replaced by '?'.
std::string ConsoleSafeText(std::string_view text);

// Starts the console thread and waits until its window exists (it becomes MainWindow). False
// when the thread could not start.
bool StartConsoleThread();
// Ends the console thread: closes its window and waits for it. Done by Shutdown.
void StopConsoleThread();
bool ServerConsoleRunning();
// The console title from the session's player count and first player.
void SetServerConsoleTitle(const ConsoleTitleState& state);
std::string ServerConsoleTitle(const ConsoleTitleState& state);

// One console line, only on a dedicated server: the local time "%2d:%02d:%02d " and the text
// (at most 511 characters), to the network log and to standard output. Returns 0.
int ConsoleMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The session's console log file (the server configuration's `logFile`): every console line
// also goes there with "\n". Opened for appending and locked (a symbolic link at its name is
// refused); false, and no log file, when it cannot be. An empty path closes it.
bool SetConsoleLogFile(const std::string& path);
// The line ConsoleMessage writes for `text` at the given time (without its line end).
std::string FormatConsoleLine(int hour, int minute, int second, const char* text);

// Lines typed into the console since the last call, oldest first.
void TakeConsoleInput(std::vector<std::string>& lines);
// Queues one line as the console thread does (tests).
void QueueConsoleInput(std::string_view line);

// Clipboard.
void CopyTextToClipboard(const char* text, size_t length);
void CopyWideTextToClipboard(const char16_t* text, size_t length);
// Appends the text to `fileName` when the file can be opened, then puts it on the clipboard.
void SaveAndCopyText(const char* text, size_t length, const char* fileName);
RStringCT PasteTextFromClipboard();
std::u16string PasteWideTextFromClipboard();

// The animation parameter tweaker over named parameters of the world.
class AnimTweaker {
public:
  struct Parameter {
    std::string name;
    float value = 0;
  };
  // The world's limits of a parameter; non-finite values mean no limit.
  using LimitsQuery = std::function<void(const std::string& name, float* low, float* high)>;

  void SetParameters(std::vector<Parameter> parameters, LimitsQuery limits);
  void SelectPrevious();
  void SelectNext();
  void Adjust(float amount);
  // -1 when the list is empty.
  int Current() const { return current_; }
  const std::vector<Parameter>& Parameters() const { return parameters_; }

private:
  void ShowCurrent();
  std::vector<Parameter> parameters_;
  LimitsQuery limits_;
  int current_ = -1;
};
