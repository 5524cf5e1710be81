/*
 * Holds the storage of the global engine pointer, null at start-up.
 */
#include "render/engine.hpp"

Engine* TheEngine = nullptr;
