#pragma once

// The ban list: the unique ids of refused players, in a plain text file ("ban.txt"). Reading
// splits the text at any run of white space, commas and semicolons; an id holds at most 255
// characters (the character after the 255th is dropped and what follows starts the next id);
// an id already listed (case-sensitive) is not listed again. Writing puts each id on a line of
// its own ending in CR LF and replaces the file.

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kMaxBanIdLength = 255;

// Empties `list` and reads the ids of `text`.
void ParseBanList(const char* text, size_t size, std::vector<std::string>& list);
// Empties `list` and reads the file; a missing or unreadable file gives an empty list.
void LoadBanList(const std::string& path, std::vector<std::string>& list);
// The file text of the list.
std::string BanListText(const std::vector<std::string>& list);
// Replaces the file with the list; false when it cannot be written.
bool SaveBanList(const std::vector<std::string>& list, const std::string& path);
