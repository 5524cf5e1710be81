#pragma once

// The text of a configuration array pair: item 1 of an array entry's value ({name, text}).
//
// Any thread that may read the entry.

#include "config/tree/param_entry.hpp"

// The empty text when the entry is not an array or has no item 1.
RStringCT ConfigArrayText(const ParamEntry& entry);
