// The shot stand-ins are header-only; this file gives the library its one translation unit.
#include "effects/shot.hpp"
