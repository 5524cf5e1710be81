/*
 * Turns a group id into a name through a format with "%token" placeholders, where a token names a
 * class of the worlds config and that class's subclasses are the choices. Load collects the
 * choices per token, PartsFromId picks one choice for each, and FormatGroupName puts their "name"
 * values into the text. LoadGlobalGroupNameFormat fills the shared format, from which
 * MaxGroupsPerSide derives its limit.
 */
#include "sim/ai/group/group_names.hpp"

#include <cctype>
#include <climits>

#include "config/files/param_file.hpp"
#include "config/main/main_config.hpp"

namespace {

// The cast is needed because std::isalnum is undefined for negative char values.
bool IsTokenChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Walks the format: text pieces to `text`, tokens to `token`.
template <class Text, class Token>
void WalkFormat(const std::string& format, Text text, Token token) {
  // Each branch advances the index itself. "%Alpha %%" gives the token "Alpha", then a space, then
  // a single "%".
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c != '%') {
      text(c);
      i++;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      text('%');
      i += 2;
      continue;
    }
    size_t end = i + 1;
    while (end < format.size() && IsTokenChar(format[end])) end++;
    if (end == i + 1) {
      // A "%" not followed by a name stays as it is.
      text('%');
      i++;
      continue;
    }
    token(format.substr(i + 1, end - i - 1));
    i = end;
  }
}

ParamEntryPtr FindClass(const ParamEntryPtr& owner, const char* name) {
  if (owner.IsNull() || !owner->IsClass()) return ParamEntryPtr();
  ParamEntryPtr entry = owner->FindEntry(name);
  return entry.NotNull() && entry->IsClass() ? entry : ParamEntryPtr();
}

}  // namespace

std::vector<std::string> GroupNameTokens(const std::string& format) {
  std::vector<std::string> tokens;
  WalkFormat(format, [](char) {}, [&tokens](const std::string& t) { tokens.push_back(t); });
  return tokens;
}

void GroupNameFormat::Clear() {
  format_.clear();
  choices_.clear();
}

void GroupNameFormat::Load(const char* format, const ParamEntryPtr& worlds) {
  Clear();
  format_ = format ? format : "";
  for (const std::string& token : GroupNameTokens(format_)) {
    std::vector<std::string> names;
    const ParamEntryPtr cls = FindClass(worlds, token.c_str());
    for (int i = 0; cls.NotNull() && i < cls->GetEntryCount(); i++) {
      const ParamEntryPtr entry = cls->GetEntry(i);
      if (entry.NotNull() && entry->IsClass()) names.emplace_back(entry->GetName().CStr());
    }
    // A list is added even when empty, so choices_ stays parallel to the tokens. A token without
    // choices makes the number of names 0.
    choices_.push_back(std::move(names));
  }
}

long long GroupNameFormat::DistinctNames() const {
  if (choices_.empty()) return 0;
  long long n = 1;
  for (const auto& c : choices_) {
    n *= static_cast<long long>(c.size());
    // Beyond any group id: the product stops growing.
    if (n > (1LL << 40)) return 1LL << 40;
  }
  return n;
}

// Reads id - 1 as a mixed-radix number whose last token changes fastest. With 3 and 4 choices, id
// 6 gives 5: 5 % 4 = 1 and 5 / 4 = 1, so each token takes its second choice.
bool GroupNameFormat::PartsFromId(int id, std::vector<std::string>& parts) const {
  if (id < 1 || id > DistinctNames()) return false;
  parts.assign(choices_.size(), std::string());
  long long rest = id - 1;
  for (size_t t = choices_.size(); t-- > 0;) {
    const long long count = static_cast<long long>(choices_[t].size());
    parts[t] = choices_[t][static_cast<size_t>(rest % count)];
    rest /= count;
  }
  return true;
}

std::string FormatGroupName(const std::string& format, const std::vector<std::string>& parts,
                            const ParamEntryPtr& worlds) {
  std::string out;
  size_t next = 0;
  WalkFormat(
      format, [&out](char c) { out += c; },
      [&](const std::string& token) {
        if (next >= parts.size()) return;
        // The part is used up even if its class is missing, so later tokens still get their own
        // parts.
        const ParamEntryPtr part = FindClass(FindClass(worlds, token.c_str()), parts[next++].c_str());
        if (part.IsNull()) return;
        const ParamEntryPtr name = part->FindEntry("name");
        if (name.NotNull() && !name->IsClass()) out += name->GetValue().CStr();
      });
  return out;
}

GroupNameFormat& GGroupNameFormat() {
  static GroupNameFormat format;
  return format;
}

void LoadGlobalGroupNameFormat() {
  const ParamEntryPtr worlds = MainConfig().FindEntry("CfgWorlds");
  std::string format;
  if (worlds.NotNull() && worlds->IsClass()) {
    const ParamEntryPtr entry = worlds->FindEntry("groupNameFormat");
    if (entry.NotNull() && !entry->IsClass()) format = entry->GetValue().CStr();
  }
  GGroupNameFormat().Load(format.c_str(), worlds);
}

int MaxGroupsPerSide() {
  const long long names = GGroupNameFormat().DistinctNames();
  // No names at all means no limit, as does a count too large for an int.
  return names > 0 && names < INT_MAX ? static_cast<int>(names) : INT_MAX;
}
