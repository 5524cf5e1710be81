#pragma once

// The global list of folder prefixes through which resources are found: one text of prefixes
// separated by ";" (no trailing separator), filled by the start-up code.
//
// Thread affinity: main thread only (set at start-up, read by the loaders it drives).

#include "core/strings/rstring.hpp"
#include "core/strings/string_utils.hpp"

// Replaces the list.
void SetSearchPath(const char* text);
// Appends ";" and text, or sets the list when it is empty.
void AddSearchPath(const char* text);
// The list as it is.
const RStringCT& GetSearchPath();

// Calls callback with every prefix from the last to the first, then once with an empty prefix.
// True at the first call that answers true; otherwise the answer of the empty-prefix call.
bool ForEachSearchPath(ListItemCallback callback, void* context);
// The same from the first prefix to the last, then the empty prefix.
bool ForEachSearchPathForward(ListItemCallback callback, void* context);

// How FindFileInSearchPath asks whether a file exists. Constant-initialised to
// BankOrDiskFileExistsForSearch: the mounted banks answer for the paths under their prefixes,
// the disk for the rest (and for everything while no bank is active). Tests that replace it put
// the previous function back.
using SearchPathFileExistsFunction = bool (*)(const char* path);
extern SearchPathFileExistsFunction GSearchPathFileExists;
// BankOrDiskFileExists (file_bank.hpp) without a bank filter.
bool BankOrDiskFileExistsForSearch(const char* path);

// The normalised name (NormalizeFileName) found below the first prefix, in list order, where
// the file exists: prefix + "\" + name, the final empty prefix testing "\" + name. A name that
// starts with a backslash is not searched. When nothing is found, the normalised name.
RStringCT FindFileInSearchPath(const RStringCT& name, const char* defaultExtension);
