#include "platform/os/account.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr size_t kMaxPasswdBuffer = 1u << 20;

std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}
std::string& Override() {
  static std::string name;
  return name;
}

std::string PasswdName() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = suggested > 0 ? static_cast<size_t>(suggested) : 1024;
  std::vector<char> buffer;
  for (;;) {
    buffer.resize(size);
    passwd entry{};
    passwd* result = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE && size < kMaxPasswdBuffer) {
      size *= 2;
      continue;
    }
    if (error != 0 || !result || !result->pw_name) return std::string();
    return result->pw_name;
  }
}

}  // namespace

std::string AccountName() {
  {
    std::lock_guard<std::mutex> guard(OverrideLock());
    if (!Override().empty()) return Override();
  }
  return PasswdName();
}

void SetAccountNameOverride(const std::string& name) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  Override() = name;
}

}  // namespace platform

namespace platform {

std::string UserLanguageCode() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string code;
    for (const char* p = value; *p && *p != '_' && *p != '.' && *p != '@' && code.size() < 8; ++p) {
      code += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    if (code == "c" || code == "posix") return std::string();
    return code;
  }
  return std::string();
}

}  // namespace platform
