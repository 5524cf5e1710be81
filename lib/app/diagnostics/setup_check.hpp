#pragma once

// Whether the installation of a content setup folder (below the program's "DLCSetup") is
// complete: the folder's "verSetup.txt" and "verGame.txt" give the setup's and the installed
// content's versions, and "checkFileList.lst" lists files with their expected sizes
// ("<path>?<size>" per line). Problems are written to the report. The files are read straight
// from the disk, past the file server, so nothing of them stays in its cache.
//
// Any thread; no shared state.

#include <string>

// The decimal number at the start of the first line of `path` (at most 20 characters read);
// 0 when the file cannot be opened or starts with no number.
int ReadSetupVersion(const std::string& path);
// True when every entry of folder + "\checkFileList.lst" exists with its size. False (with a
// report line) at the first that does not, or when the list cannot be opened.
bool CheckFileList(const std::string& folder);
// True when the folder's setup has to run: it has a setup version, and the list check fails
// or the content version is missing or lower.
bool IsSetupIncomplete(const std::string& folder);
