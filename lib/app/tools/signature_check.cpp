/*
 * Checks the signature files beside the mounted banks against the known keys, and answers whether
 * given key names appear among a bank's signers. CheckAllSignatures loads the keys, then fills the
 * context's hashes for each bank and passes its signature files to CheckSignatureFile, which
 * relies on those hashes being set. Failures go to the context's error callback and the walk
 * continues. IsBankSignedByKeys takes another path: it works from the key names in the signature
 * files and remembers them in a static cache until ClearSignatureKeyCache.
 */
#include "app/tools/signature_check.hpp"

#include <strings.h>

#include <map>

#include "app/tools/bank_hashes.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "platform/os/file.hpp"

namespace {

// Calls `callback` with the full path of every file of `folder` (empty or ending in a
// separator) whose name matches `mask`, in name order.
template <typename Callback>
void ForEachMatchingFile(const std::string& folder, const std::string& mask, Callback callback) {
  std::vector<platform::FolderEntry> entries;
  // A folder that cannot be listed means no calls and no report, so a missing key folder simply
  // adds no keys.
  if (!platform::ListFolder(folder + mask, &entries)) return;
  for (const platform::FolderEntry& entry : entries) {
    if (!entry.isFolder) callback(folder + entry.name);
  }
}

// Folder (with its separator; empty when there is none) and file name of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t cut = path.find_last_of("\\/");
  // The separator stays with the folder so that a mask or file name can be appended directly:
  // "Addons\a.tbo" splits into "Addons\" and "a.tbo".
  folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  name = cut == std::string::npos ? path : path.substr(cut + 1);
}

void Fail(const SignatureCheckContext& context, const char* format, const std::string& what) {
  char text[1024];
  // The format must hold exactly one %s. Longer messages are cut to 1023 characters, and the
  // buffer lives only until this function returns.
  std::snprintf(text, sizeof(text), format, what.c_str());
  if (context.errorCallback) context.errorCallback(text);
}

std::string Lower(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Changes only A to Z, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Bank file path (lower case) -> names of the keys that signed it.
std::map<std::string, std::vector<std::string>>& SignatureKeyCache() {
  static std::map<std::string, std::vector<std::string>> cache;
  return cache;
}

}  // namespace

void ReportSignatureError(const char* text) {
  // The text goes in as an argument because it can contain a file path, where a percent sign would
  // otherwise be read as a format.
  ReportMessage("%s", text);
  WarningMessage("%s", text);
}

bool AddDataKey(std::vector<DataKey>& keys, const DataKey& key) {
  for (const DataKey& known : keys) {
    // Name and content must both match, so two keys with one name but different content are both
    // kept.
    if (known.IsEqual(key)) return false;
  }
  keys.push_back(key);
  return true;
}

void LoadDataKeys(const std::string& folder, std::vector<DataKey>& keys) {
  ForEachMatchingFile(folder, "*.qxkey", [&](const std::string& path) {
    DataKey key;
    ReadDataKeyFile(path.c_str(), key);
    AddDataKey(keys, key);
  });
}

void CheckSignatureFile(SignatureCheckContext& context, const std::string& path) {
  DataSignature signature;
  if (!ReadDataSignatureFile(path.c_str(), signature)) {
    Fail(context, "Cannot load signature %s Test FAILED!", path);
    return;
  }
  bool accepted = false;
  for (const DataKey& key : context.keys) {
    // The signature is verified with the key it carries itself, so the result counts only once
    // that key equals a known one.
    if (!signature.key.IsEqual(key)) continue;
    if (signature.version == 1) {
      ReportMessage("Warning: Signature %s is deprecated!", path.c_str());
      // The size is tested first because VerifyDataSignature gets a bare pointer and cannot tell
      // how long the hash is.
      if (context.checksum.size() != kBankHashSize ||
          !VerifyDataSignature(signature, context.checksum.data(), 0)) {
        Fail(context, "Signature %s is wrong. Err 0x10. Test FAILED!", path);
        // Returning here gives one report for the file and skips the "Key not found" message
        // below.
        return;
      }
      accepted = true;
    } else if (signature.version == 2) {
      if (!VerifyDataSignature(signature, context.level0Hash.data(), 0)) {
        Fail(context, "Signature %s is wrong. Err 0x20. Test FAILED!", path);
        return;
      }
      // Version 2 needs both checks to pass; level 2 makes the verifier take signature3 instead of
      // signature2.
      if (!VerifyDataSignature(signature, context.level2Hash.data(), 2)) {
        Fail(context, "Signature %s is wrong. Err 0x22. Test FAILED!", path);
        return;
      }
      accepted = true;
    }
  }
  if (!accepted) Fail(context, "Key not found for signature %s Test FAILED!", path);
}

bool CheckAllSignatures() {
  SignatureCheckContext context;
  context.errorCallback = ReportSignatureError;
  LoadDataKeys("Keys\\", context.keys);
  // A key already loaded from the first folder is dropped by AddDataKey.
  LoadDataKeys("Radidirez\\Keys\\", context.keys);
  ReportMessage("*** ALL SIGNATURES CHECK START ***");
  // A copy: a bank unmounted by a callee must not move the walk.
  AutoArray<Ref<QFBank>> banks = MountedBanks();
  for (int i = 0; i < banks.Size(); i++) {
    QFBank& bank = *banks[i];
    const std::string path = bank.GetOpenName().CStr();
    // The context is reused for every bank. A failed hash skips the bank, so its signatures are
    // not compared with values left from the one before.
    if (!ReadFileTail(path.c_str(), kBankHashSize, context.checksum)) {
      Fail(context, "Hash of %s not loaded. Error 0x10. Test FAILED!", path);
      continue;
    }
    if (!GetBankLevelHash(bank, 2, 0, context.level0Hash)) {
      Fail(context, "Hash of %s not loaded. Error 0x20. Test FAILED!", path);
      continue;
    }
    if (!GetBankLevelHash(bank, 2, 2, context.level2Hash)) {
      Fail(context, "Hash of %s not loaded. Error 0x22. Test FAILED!", path);
      continue;
    }
    std::string folder;
    std::string name;
    SplitPath(path, folder, name);
    // The mask keeps the bank's extension: for "a.tbo" a file such as "a.tbo.author.qxsign"
    // matches.
    ForEachMatchingFile(folder, name + ".*.qxsign",
                        [&](const std::string& signaturePath) { CheckSignatureFile(context, signaturePath); });
  }
  ReportMessage("*** ALL SIGNATURES CHECK END ***");
  return true;
}

bool IsBankSignedByKeys(const std::string& bankPath, const std::vector<std::string>& keyNames) {
  auto& cache = SignatureKeyCache();
  const std::string cacheKey = Lower(bankPath);
  auto found = cache.find(cacheKey);
  // The folder is listed only on the first question about a bank. An empty result is cached too,
  // so a signature file added later goes unnoticed until the cache is cleared.
  if (found == cache.end()) {
    std::vector<std::string> names;
    std::string folder;
    std::string name;
    SplitPath(bankPath, folder, name);
    ForEachMatchingFile(folder, name + ".*.qxsign", [&](const std::string& path) {
      DataKey key;
      if (!ReadDataSignatureKey(path.c_str(), key)) return;
      for (const std::string& known : names) {
        // Leaves only the callback: this key name is already listed, and the walk goes on with the
        // next file.
        if (known == key.name) return;
      }
      names.push_back(key.name);
    });
    // found must point at the new entry, since the loop below reads the names through it.
    found = cache.emplace(cacheKey, std::move(names)).first;
  }
  for (const std::string& signer : found->second) {
    for (const std::string& wanted : keyNames) {
      // Names are compared without regard to case here, unlike in DataKey::IsEqual.
      if (strcasecmp(signer.c_str(), wanted.c_str()) == 0) return true;
    }
  }
  return false;
}

void ClearSignatureKeyCache() { SignatureKeyCache().clear(); }
