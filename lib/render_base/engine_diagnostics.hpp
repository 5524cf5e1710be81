#pragma once

// The diagnostic graphs the engine keeps for the frame-rate display: the least form of the
// counted objects (their drawing belongs to the engine's diagnostics).

#include "core/containers/ref_count.hpp"

class IDiagGraph : public RefCount {};
class FpsGraph : public RefCount {};
