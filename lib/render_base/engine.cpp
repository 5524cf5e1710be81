#include "render_base/engine.hpp"

Engine* TheEngine = nullptr;
