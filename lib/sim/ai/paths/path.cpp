// Path keeps its queries inline (sim/ai/paths/path.hpp): the armed layer below this library reads paths.
#include "sim/ai/paths/path.hpp"
