#pragma once

// Group names built from a format: text with tokens "%name" (letters, digits and underscores),
// "%%" for a single "%". Each token names a class of the worlds' configuration whose class
// entries are the choices; a group's name takes one choice per token (its name parts) and puts
// each choice's "name" text in place of its token. The number of distinct names is the product
// of the tokens' choice counts; group id n (1 on) writes n - 1 in mixed radix over those counts,
// the last token varying fastest.
//
// Main thread.

#include <string>
#include <vector>

#include "config/tree/param_entry.hpp"

class GroupNameFormat {
public:
  // Reads the format and the tokens' choices from the classes of `worlds` (the "CfgWorlds"
  // class); a token without a class has no choices (no names).
  void Load(const char* format, const ParamEntryPtr& worlds);
  void Clear();
  const std::string& Format() const { return format_; }
  int TokenCount() const { return static_cast<int>(choices_.size()); }
  // The product of the tokens' choice counts (0 without tokens or with a token of none).
  long long DistinctNames() const;
  // The name parts of group id `id` (1 .. DistinctNames()); false outside that range.
  bool PartsFromId(int id, std::vector<std::string>& parts) const;

private:
  std::string format_;
  std::vector<std::vector<std::string>> choices_;
};

// The tokens of a format, in order.
std::vector<std::string> GroupNameTokens(const std::string& format);
// The formatted name: text copied, "%%" as "%", each token replaced by the "name" of the next
// part's class inside the token's class of `worlds` (nothing when missing).
std::string FormatGroupName(const std::string& format, const std::vector<std::string>& parts,
                            const ParamEntryPtr& worlds);

// The format in force, read from "CfgWorlds" >> "groupNameFormat" when the first group name is
// made after a configuration change (LoadGlobalGroupNameFormat reads it again).
GroupNameFormat& GGroupNameFormat();
void LoadGlobalGroupNameFormat();
// How many groups a side can have: the distinct names of the format in force; without a format
// that names any, no limit (the largest int).
int MaxGroupsPerSide();
