#pragma once

// Between the window records (window.cpp) and the display (display.cpp); not part of the layer's
// interface.

#include <string>

#include "platform/window/window.hpp"

namespace platform::display_detail {

// True on the thread that started the display, while it runs.
bool OnDisplayThread();
// Surface bookkeeping for the window records; each does nothing without a display or off the
// display thread.
void WindowCreated(WindowHandle window, const WindowDescription& description);
void WindowDestroyed(WindowHandle window);
void WindowTitleChanged(WindowHandle window, const std::u16string& title);
void WindowShown(WindowHandle window, bool shown);
// The display's clipboard; false (nothing done) without a display or off the display thread.
bool SetClipboard(const std::string& text);
bool GetClipboard(std::string* text);

}  // namespace platform::display_detail
