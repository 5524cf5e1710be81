#pragma once

// The process-wide list of open file banks, as the application sees it: opening a bank of a
// folder under a prefix, appending it, removing banks by prefix, and the observers told about
// banks that come and go. Its banks are the bank layer's mounted banks (MountedBanks), so a
// bank appended here answers path look-ups at once.
//
// Also the two control requests posted to the file server on behalf of loaders.
//
// Main thread only (the file-server requests may be posted from any thread).

#include <cstdint>

#include "core/containers/auto_array.hpp"
#include "core/files/file_bank.hpp"
#include "core/strings/rstring.hpp"

class FileBankList {
public:
  // Told about a bank that is removed (and, through AddBank, one that is added).
  using Observer = void (*)(QFBank& bank);

  FileBankList() = default;
  FileBankList(const FileBankList&) = delete;
  FileBankList& operator=(const FileBankList&) = delete;

  // The banks, in mounting order (the bank layer's list).
  AutoArray<Ref<QFBank>>& Banks() const { return MountedBanks(); }

  // Sets the changed flag and appends the bank; its index.
  int AppendBank(QFBank* bank);
  // Tells every observer about the bank, then appends it.
  void AddBank(QFBank* bank);
  // Removes every bank whose prefix begins (ASCII case ignored) with `prefix`, telling the
  // observers about each first. An empty prefix removes them all.
  void RemoveBanksByPrefix(const char* prefix);
  // Opens `folder` + `bankName` + ".tbo" (`folder` ends in a separator or is empty). The
  // header callback sees the bank while its properties are read; a bank whose header gave it
  // no prefix gets `bankName` + "\" (nameOnly) or `prefixBase` + `bankName` + "\"; then the
  // accept callback decides. Only a bank that opened and was accepted is appended; the bank,
  // or null.
  Ref<QFBank> OpenBank(const char* folder, const char* prefixBase, const char* bankName, bool nameOnly,
                       BankAcceptFilter headerCallback, BankAcceptFilter acceptCallback,
                       Ref<BankContextBase> context);
  // Opens the bank at `bankPath` (without extension) under `prefix` (lower-cased, "\" added
  // when missing) and appends it. A bank that cannot be opened is reported ("Cannot open bank
  // %s") and not appended. The prefix as stored, or empty when nothing was appended.
  RStringCT OpenBankWithPrefix(const char* bankPath, const char* prefix);
  // Sets the add-on mark of the bank mounted under exactly `prefix`.
  void SetBankFlag(const char* prefix, bool value);

  void AddObserver(Observer observer);
  void RemoveObserver(Observer observer);
  bool IsChanged() const { return changed_; }
  void ClearChanged() { changed_ = false; }

private:
  bool changed_ = false;
  AutoArray<Observer> observers_;
};

// The one list, alive for the whole process.
FileBankList& GFileBankList();

// Waits (at most `timeoutMs`) until the file server's worker has served an item; runs the
// server's own step directly when no worker stands between callers and the server. Must not
// be posted from the worker itself.
void PostFileServerRequest12(int32_t timeoutMs);
// Asks the file server to boost its queued requests; returns at once.
void PostFileServerRequest13();
