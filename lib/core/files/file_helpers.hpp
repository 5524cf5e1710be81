#pragma once

// Small disk-file helpers beside the streams: existence, size, time stamp, deletion,
// writability, folder creation and whole-file copy. Names are Windows-style paths, relative to
// the current folder or absolute. Queries go through the installed DiskFileFunctions (the file
// server's handle cache once it runs), changes through the platform's files after the cached
// read handle of the file has been dropped.

#include <cstdint>

// 100-ns intervals between 1601-01-01 and 1970-01-01, and seconds between the same dates.
constexpr uint64_t kFileTimeTo1970 = 116444736000000000ULL;
constexpr uint64_t kSecondsTo1970 = 11644473600ULL;

// Seconds since 1970 (unsigned 32-bit) for a 100-ns count since 1601; times before 1970 give 0.
uint32_t FileTimeToSeconds(uint64_t fileTime);
// The reverse: (seconds + 11644473600) * 10,000,000.
uint64_t SecondsToFileTime(uint32_t seconds);

bool DiskFileExists(const char* name);
// The size in bytes; an unknown size gives 0.
int64_t GetDiskFileSize(const char* name);
// The last write time in seconds since 1970-01-01 UTC; 0 when unknown.
uint32_t GetDiskFileTime(const char* name);
// Removes the file; true when it was removed or did not exist.
bool DeleteDiskFile(const char* name);
// The file exists and may be opened for reading and writing.
bool IsFileWritable(const char* name);
// True for a read-only file, a folder, or a name whose attributes cannot be read (missing).
bool IsReadOnlyOrSpecial(const char* name);
// Creates every folder named by a prefix of the path that ends at a separator ("a\b\c.txt"
// makes a and a\b); a leading drive "X:\" is skipped. Failures are ignored.
void CreatePath(const char* path);
// Copies the file's bytes; nothing when both names are equal ignoring ASCII case. True when the
// source was read and the target written without failure.
bool CopyFileContent(const char* source, const char* target);
