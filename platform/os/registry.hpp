#pragma once

// A file-backed key store in place of the Windows registry.
//
// Keys are paths of names separated by "\" ("SOFTWARE\Maker\Product\Mods"); key and value names
// are compared without regard to ASCII letter case and keep the spelling they were first given.
// Empty components (doubled, leading or trailing "\") are ignored, so "" is the root key. Code
// that keeps the machine and the user keys apart puts a root name in front of its paths. Values
// are texts or 32-bit numbers (DWORD); the value named "" is the key's default value. The store
// starts empty.
//
// Everything lives in one text file, "registry.txt", in the folder given to Open. Every change
// rewrites the whole file through a temporary file and a rename, so a crash leaves either the
// old or the new store, never a mix. A change whose file cannot be written is undone and
// reported by a false result. A store file that cannot be read (malformed, too large) is
// reported through EmitDiagnostic (diagnostics.hpp), the registry starts empty, and the file is
// left as it is until the next change, which first moves it aside to "registry.txt.bad".
//
// Thread-safe: one mutex guards each object. Two objects on the same folder do not see each
// other's changes until opened again.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class RegistryValueType { String, Dword };

struct RegistryValue {
  std::string name;
  RegistryValueType type = RegistryValueType::String;
  std::string text;    // for String
  uint32_t dword = 0;  // for Dword
};

class Registry {
public:
  // The store file's name inside the root folder.
  static constexpr const char* kStoreFileName = "registry.txt";
  // Store files above this size are refused as malformed.
  static constexpr uint64_t kMaxStoreBytes = 16u << 20;

  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Reads the store of `rootFolder` (which need not exist yet; it is created by the first
  // change). True when the store was read or does not exist yet; false when it was there but
  // could not be read, in which case the registry is empty.
  bool Open(const std::string& rootFolder);

  bool KeyExists(const std::string& key) const;
  // Creates the key and those above it; true when it exists afterwards.
  bool CreateKey(const std::string& key);
  // False when the key or the value is missing or of the other type; `out` is then untouched.
  bool GetString(const std::string& key, const std::string& name, std::string* out) const;
  bool GetDword(const std::string& key, const std::string& name, uint32_t* out) const;
  // Create the key when needed and store the value (replacing one of either type).
  bool SetString(const std::string& key, const std::string& name, const std::string& value);
  bool SetDword(const std::string& key, const std::string& name, uint32_t value);
  // False when there was nothing to delete or the store could not be written.
  bool DeleteValue(const std::string& key, const std::string& name);
  // Deletes the key with all its subkeys and values. The root key cannot be deleted.
  bool DeleteKey(const std::string& key);
  // Names of the direct subkeys, in order of their case-folded names; empty for a missing key.
  std::vector<std::string> EnumSubkeys(const std::string& key) const;
  // Values of the key, in order of their case-folded names.
  std::vector<RegistryValue> EnumValues(const std::string& key) const;

private:
  struct KeyData {
    std::string path;                              // spelling as first created
    std::map<std::string, RegistryValue> values;   // by folded name
  };
  using Store = std::map<std::string, KeyData>;    // by folded full path

  static std::vector<std::string> SplitKey(const std::string& key);
  static void AddKey(Store& store, const std::vector<std::string>& parts);
  static bool Parse(const std::string& text, Store* store, std::string* error);
  static std::string Serialize(const Store& store);
  // Writes `next` to disk and makes it current; false (current store untouched) on failure.
  bool Commit(Store next);
  std::string StorePath() const;
  const RegistryValue* FindValue(const std::string& key, const std::string& name,
                                 RegistryValueType type) const;

  mutable std::mutex mutex_;
  std::string root_;
  Store store_;
  bool storeMalformed_ = false;  // the file on disk is one we could not read
};

}  // namespace platform
