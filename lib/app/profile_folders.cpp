#include "app/profile_folders.hpp"

#include <cstring>
#include <utility>

#include "app/diagnostics/resource_paths.hpp"
#include "app/product_file.hpp"
#include "app/report_file.hpp"
#include "app/startup_options.hpp"
#include "core/diagnostics/app_frame_functions.hpp"
#include "core/files/file_bank.hpp"
#include "core/strings/rstring.hpp"
#include "platform/os/account.hpp"
#include "platform/os/file.hpp"
#include "platform/os/folders.hpp"
#include "platform/os/process.hpp"
#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"

const char* const kProductUserKeys[2] = {"Software\\Corvath Lab\\Vexa 2 DM", "Software\\Corvath Lab\\Vexa 2 KORVENS"};
const char* const kAcceptedProducts[3] = {"Vexa 2 Ostrand", "Vexa 2 DM", nullptr};

namespace {

// Registry texts are read into buffers of this many bytes, the terminating zero included.
constexpr size_t kPlayerNameBytes = 256;
constexpr size_t kAppPathBytes = 260;
constexpr size_t kAccountNameChars = 256;
constexpr const char* kAppsTableKey = "SOFTWARE\\Classes\\.tbo\\AppsTable\\";
constexpr const char* kDefaultProduct = "Vexa 2 DM";

bool GNameGiven = false;
bool GIdentityChanged = false;

bool EqualsNoCase(const std::string& a, const std::string& b) { return CompareNoCase(a.c_str(), b.c_str()) == 0; }

std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string GetWindowsPlayerName() {
  const std::string name = platform::AccountName();
  if (name.empty() || name.size() > kAccountNameChars) return "Player";
  return name;
}

std::string GetProfileFolder(const char* playerName) {
  const char* name = playerName ? playerName : "";
  if (!GStartupOptions.ProfilesFolder.empty()) {
    return GStartupOptions.ProfilesFolder + "\\Users\\" + EncodeFileName(name).CStr();
  }
  std::string documents = platform::DocumentsFolder(true);
  if (documents.empty()) {
    ReportMessage("Cannot access My Documents");
    return std::string();
  }
  documents += '\\';
  if (EqualsNoCase(name, GetWindowsPlayerName())) return documents + GetProfilePathDefault();
  return documents + GetProfilePathCommon() + "\\" + EncodeFileName(name).CStr();
}

std::string GetUserDirectory() { return GetProfileFolder(GetWindowsPlayerName().c_str()); }

int OpenProductUserKey(std::string* key) {
  platform::Registry& registry = platform::SystemRegistry();
  for (const char* name : kProductUserKeys) {
    const std::string path = platform::RegistryKeyPath(platform::kRegistryCurrentUser, name);
    if (registry.KeyExists(path)) {
      if (key) *key = path;
      return 0;
    }
  }
  for (const char* name : kProductUserKeys) {
    const std::string path = platform::RegistryKeyPath(platform::kRegistryCurrentUser, name);
    if (registry.CreateKey(path)) {
      if (key) *key = path;
      return 0;
    }
  }
  return 1;
}

void SetPlayerName(const std::string& name, bool given) {
  SetCurrentPlayerName(RStringCT(name.c_str()));
  if (given) GNameGiven = true;
  GIdentityChanged = true;
}

void InitPlayerName() {
  if (GNameGiven) return;
  if (!GStartupOptions.ViewerMode) {
    std::string key;
    std::string name;
    if (OpenProductUserKey(&key) == 0 && platform::SystemRegistry().GetString(key, "Player Name", &name) &&
        !name.empty() && name.size() + 1 <= kPlayerNameBytes) {
      SetPlayerName(name, false);
      return;
    }
  }
  SetPlayerName(GetWindowsPlayerName(), false);
}

bool StorePlayerName(const std::string& name) {
  std::string key;
  if (OpenProductUserKey(&key) != 0) return false;
  return platform::SystemRegistry().SetString(key, "Player Name", name);
}

bool PlayerIdentityChanged() { return GIdentityChanged; }
void ClearPlayerIdentityChanged() { GIdentityChanged = false; }
void ResetPlayerName() {
  GNameGiven = false;
  GIdentityChanged = false;
  SetCurrentPlayerName(RStringCT());
}

std::string RegistryFolder() {
  const std::string config = platform::ConfigFolder();
  return config.empty() ? config : config + "/" + kAcceptedProducts[0];
}

bool OpenProgramRegistry() {
  // One store for the life of the process; the system registry refers to it from here on.
  static platform::Registry* store = new platform::Registry;
  const std::string folder = RegistryFolder();
  if (folder.empty()) {
    LogMessage("Cannot access the configuration folder: the registry stays empty");
    return false;
  }
  const bool read = store->Open(folder);
  platform::SetSystemRegistry(store);
  const std::string self = platform::ExecutablePath();
  if (self.empty()) return read;
  for (const char* const* product = kAcceptedProducts; *product; ++product) {
    const std::string key = platform::RegistryKeyPath(platform::kRegistryLocalMachine, kAppsTableKey + std::string(*product));
    std::string program;
    if (store->GetString(key, "", &program) && !program.empty() && platform::FileExists(program)) continue;
    if (!store->SetString(key, "", self)) LogMessage("Cannot register %s for banks of %s", self.c_str(), *product);
  }
  return read;
}

std::string CreateLocalDataFolder() {
  char folder[1024];
  if (!GetLocalSettingsDirectory(folder, sizeof(folder))) return ".";
  std::string path = folder;
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  if (!platform::FolderExists(path) && !platform::CreateFolders(path)) return ".";
  return path;
}

BankLauncherResult RunBankLauncher(const std::string& fileArgument, const std::vector<std::string>& arguments,
                                   platform::ChildProcess* started) {
  if (!EqualsNoCase(ExtensionOf(fileArgument), ".tbo")) return BankLauncherResult::Continue;
  if (!platform::FileExists(fileArgument)) {
    ErrorMessage("Cannot find the file %s", fileArgument.c_str());
    return BankLauncherResult::Failed;
  }
  const std::string prefix = fileArgument.substr(0, fileArgument.size() - 4);
  std::string product;
  {
    QFBank bank;
    if (!bank.Open(prefix.c_str())) {
      ErrorMessage("Cannot open the file %s", fileArgument.c_str());
      return BankLauncherResult::Failed;
    }
    product = bank.GetProperty("product").CStr();
  }
  if (!product.empty()) {
    for (const char* const* accepted = kAcceptedProducts; *accepted; ++accepted) {
      if (product == *accepted) return BankLauncherResult::Continue;
    }
  } else {
    product = kDefaultProduct;
  }

  const std::string key = platform::RegistryKeyPath(platform::kRegistryLocalMachine, kAppsTableKey + product);
  std::string program;
  if (!platform::SystemRegistry().GetString(key, "", &program) || program.empty() ||
      program.size() + 1 > kAppPathBytes) {
    ErrorMessage("No application is registered to open %s (product %s)", fileArgument.c_str(), product.c_str());
    return BankLauncherResult::Failed;
  }
  if (EqualsNoCase(program, platform::ExecutablePath())) return BankLauncherResult::Continue;

  // The other program gets our arguments as an array: nothing is ever re-parsed by a shell.
  std::vector<std::string> childArguments;
  childArguments.reserve(arguments.size() + 1);
  childArguments.push_back("-noLauncher");
  childArguments.insert(childArguments.end(), arguments.begin(), arguments.end());
  platform::ChildProcess child;
  if (!child.Start(program, childArguments, FolderOf(program))) {
    ErrorMessage("Cannot start %s to open %s", program.c_str(), fileArgument.c_str());
    return BankLauncherResult::Failed;
  }
  if (started) *started = std::move(child);
  return BankLauncherResult::StartedOther;
}
