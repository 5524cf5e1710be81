#pragma once

// A model tool's window on a thread of its own, so that the pump under test never takes its
// messages: the thread creates the window, waits until Received is asked for, then drains and
// destroys it.

#include <cstdint>
#include <future>
#include <thread>
#include <vector>

#include "platform/window/window.hpp"

namespace test_support {

class ToolWindow {
public:
  using Procedure = int64_t (*)(platform::WindowHandle, uint32_t, uint64_t, int64_t);

  explicit ToolWindow(Procedure procedure = Quiet) {
    std::promise<platform::WindowHandle> created;
    std::future<platform::WindowHandle> handle = created.get_future();
    thread_ = std::thread([this, &created, procedure] {
      const platform::WindowHandle window = platform::CreateAppWindow(platform::WindowDescription(), procedure);
      created.set_value(window);
      done_.get_future().wait();
      platform::WindowMessage message;
      while (platform::PeekAppMessage(&message, 0)) received_.push_back(message.message);
      platform::DestroyAppWindow(window);
    });
    window_ = handle.get();
  }
  ~ToolWindow() { Received(); }
  ToolWindow(const ToolWindow&) = delete;
  ToolWindow& operator=(const ToolWindow&) = delete;

  platform::WindowHandle Window() const { return window_; }
  // Ends the tool's thread and gives the messages its window received.
  std::vector<uint32_t> Received() {
    if (thread_.joinable()) {
      done_.set_value();
      thread_.join();
    }
    return received_;
  }

private:
  static int64_t Quiet(platform::WindowHandle, uint32_t, uint64_t, int64_t) { return 0; }
  platform::WindowHandle window_ = 0;
  std::promise<void> done_;
  std::thread thread_;
  std::vector<uint32_t> received_;
};

}  // namespace test_support
