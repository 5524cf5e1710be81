// Path keeps its queries inline (ai/path.hpp): the armed layer below this library reads paths.
#include "sim/ai/paths/path.hpp"
