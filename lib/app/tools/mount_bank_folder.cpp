/*
 * Opens the bank files of a folder through the global bank list and records the hashes of those
 * that opened. MountBankFolder first gathers the distinct names, then mounts them in listing order
 * and applies the descriptor's options to each bank before it reads the prefix and hashes. The
 * rows go into two process-wide tables that callers reach by reference; mounting appends to them
 * and never replaces a row.
 */
#include "app/tools/mount_bank_folder.hpp"

#include <algorithm>
#include <cstdint>

#include "app/addon_loading.hpp"
#include "app/shared/file_bank_list.hpp"
#include "app/startup_options.hpp"
#include "app/tools/bank_hashes.hpp"
#include "core/strings/string_utils.hpp"
#include "platform/os/file.hpp"

std::vector<LoadedBankHash>& LoadedBankHashes() {
  // Built on the first call, so the table is usable whatever the order of static initialisation.
  static std::vector<LoadedBankHash> table;
  return table;
}

std::vector<ServerBankHash>& ServerBankHashTable() {
  static std::vector<ServerBankHash> table;
  return table;
}

void MountBankFolder(const DataFolderRequest& descriptor, const std::string& folder) {
  std::vector<platform::FolderEntry> entries;
  if (!platform::ListFolder(folder + "\\*.tbo", &entries)) return;
  std::vector<std::string> names;
  for (const platform::FolderEntry& entry : entries) {
    if (entry.isFolder) continue;
    std::string lower = entry.name;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The size test keeps size() - 4 from wrapping and drops a name that is nothing but an
    // extension.
    if (lower.size() <= 4 || lower.compare(lower.size() - 4, 4, kBankExtension) != 0) continue;
    // Cut from the original entry, not the lower-case copy, so the bank is opened under its
    // spelling on disk.
    const std::string name = entry.name.substr(0, entry.name.size() - 4);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  const std::string location = folder + "\\";
  // A bank without a prefix of its own is seen under the request's folder name (not the mod's
  // full path), or under its name alone when the request says so.
  const std::string prefixBase = std::string(descriptor.folder) + "\\";
  for (const std::string& name : names) {
    Ref<CheckAddonContext> context = new CheckAddonContext(descriptor.collectAddons);
    Ref<QFBank> bank = GFileBankList().OpenBank(location.c_str(), prefixBase.c_str(), name.c_str(), descriptor.prefixNameOnly,
                                                nullptr, AddonBankFilter, context.GetRef());
    // A bank that did not open leaves no rows and does not stop the others.
    if (bank.IsNull()) continue;
    if (descriptor.loadHeaderNow) bank->LoadHeader();
    if (descriptor.markHandle) bank->MakeHandlePermanent();
    if (descriptor.signatureChecked) bank->marker = true;
    const std::string prefix = bank->GetPrefix().CStr();
    std::vector<uint8_t> checksum;
    const bool hasChecksum = GetBankStoredChecksum(*bank, checksum);
    if (GStartupOptions.DedicatedServer) {
      ServerBankHash record;
      record.prefix = prefix;
      // Copied, not moved, because the hash text below may still need the checksum.
      record.checksum = checksum;
      GetBankLevelHash(*bank, 2, 0, record.level0Hash);
      GetBankLevelHash(*bank, 2, 2, record.level2Hash);
      ServerBankHashTable().push_back(std::move(record));
    }
    std::string hash = bank->GetProperty("hash").CStr();
    // The property wins over the checksum. A bank with neither still gets a row, with an empty
    // hash.
    if (hash.empty() && hasChecksum) hash = HexString(checksum.data(), static_cast<int>(checksum.size())).CStr();
    LoadedBankHashes().push_back(LoadedBankHash{prefix, hash});
  }
}
