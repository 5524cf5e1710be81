/*
 * Opens, mounts and removes banks on the shared mounted list; the object itself holds just a
 * changed flag and the observers. Both opening functions check a bank completely before they reach
 * AppendBank, so a failed open leaves the list as it was. They bypass the observers, which hear of
 * banks through AddBank and RemoveBanksByPrefix, before the list changes.
 */
#include "app/shared/file_bank_list.hpp"

#include <string>

#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_helpers.hpp"
#include "core/files/file_server_async.hpp"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// With n of 0 the loop never runs and the result is true, which is how an empty prefix matches
// every bank. A text shorter than the prefix fails at its terminator, so nothing past it is read.
bool BeginsWithNoCase(const char* text, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
    if (text[i] == 0) return false;
  }
  return true;
}

}  // namespace

FileBankList& GFileBankList() {
  static FileBankList list;
  return list;
}

int FileBankList::AppendBank(QFBank* bank) {
  changed_ = true;
  return Banks().Add(Ref<QFBank>(bank));
}

void FileBankList::AddBank(QFBank* bank) {
  for (int i = 0; i < observers_.Size(); i++) observers_[i](*bank);
  AppendBank(bank);
}

void FileBankList::RemoveBanksByPrefix(const char* prefix) {
  const char* given = prefix ? prefix : "";
  const size_t n = std::char_traits<char>::length(given);
  AutoArray<Ref<QFBank>>& banks = Banks();
  for (int i = 0; i < banks.Size();) {
    // This reference keeps the bank alive through the observer calls and the deletion.
    Ref<QFBank> bank = banks[i];
    if (!BeginsWithNoCase(bank->GetPrefix().CStr(), given, n)) {
      i++;
      continue;
    }
    for (int k = 0; k < observers_.Size(); k++) observers_[k](*bank);
    // An observer may have changed the list: remove the bank wherever it is now.
    const int at = (i < banks.Size() && banks[i] == bank) ? i : banks.Find(bank);
    // The index stays put after a deletion, because the next bank now stands at i.
    if (at >= 0) banks.Delete(at);
    else i++;
  }
}

Ref<QFBank> FileBankList::OpenBank(const char* folder, const char* prefixBase, const char* bankName, bool nameOnly,
                                   BankAcceptFilter headerCallback, BankAcceptFilter acceptCallback,
                                   Ref<BankContextBase> context) {
  const std::string name = bankName ? bankName : "";
  const std::string path = std::string(folder ? folder : "") + name;
  if (!DiskFileExists((path + kBankExtension).c_str())) return nullptr;
  Ref<QFBank> bank = new QFBank();
  if (!bank->Open(path.c_str(), headerCallback, context) || bank->IsError()) return nullptr;
  // A prefix from the header wins. Otherwise, base "x\" and name "cars" give "x\cars\", or "cars\"
  // with nameOnly.
  if (bank->GetPrefix().IsEmpty()) {
    const std::string prefix = (nameOnly ? name : std::string(prefixBase ? prefixBase : "") + name) + "\\";
    bank->SetPrefix(prefix.c_str());
  }
  if (acceptCallback && !acceptCallback(*bank, context)) return nullptr;
  AppendBank(bank);
  return bank;
}

RStringCT FileBankList::OpenBankWithPrefix(const char* bankPath, const char* prefix) {
  std::string stored = prefix ? prefix : "";
  for (char& c : stored) c = Lower(c);
  // "Ca\Cars" becomes "ca\cars\"; an empty prefix stays empty.
  if (!stored.empty() && stored.back() != '\\') stored.push_back('\\');
  const std::string path = bankPath ? bankPath : "";
  Ref<QFBank> bank = new QFBank();
  bank->SetPrefix(stored.c_str());
  if (!DiskFileExists((path + kBankExtension).c_str()) || !bank->Open(path.c_str()) || bank->IsError()) {
    ReportMessage("Cannot open bank %s", path.c_str());
    return RStringCT();
  }
  AppendBank(bank);
  return RStringCT(stored.c_str());
}

void FileBankList::SetBankFlag(const char* prefix, bool value) { SetMarkerByPrefix(prefix, value); }

void FileBankList::AddObserver(Observer observer) {
  // Null and already registered observers are ignored, so one observer is not told twice about the
  // same bank.
  if (observer && observers_.Find(observer) < 0) observers_.Add(observer);
}

void FileBankList::RemoveObserver(Observer observer) {
  const int at = observers_.Find(observer);
  if (at >= 0) observers_.Delete(at);
}

void PostFileServerRequest12(int32_t timeoutMs) { WaitForFileServerWorker(timeoutMs); }

void PostFileServerRequest13() { BoostFileServerRequests(); }
