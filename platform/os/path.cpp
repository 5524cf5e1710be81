#include "platform/os/path.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {
namespace {

// Beyond this many cached folders the whole cache is dropped: simpler than an LRU, and a game
// touches far fewer folders than this in steady state.
constexpr size_t kMaxCachedFolders = 512;
// A listing made less than this many seconds after the folder last changed may have missed a
// change made within the same clock tick (file times are coarse), so its misses are re-checked.
constexpr time_t kRacySeconds = 2;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string FoldAscii(const std::string& text) {
  std::string folded = text;
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

struct FolderListing {
  std::unordered_map<std::string, std::string> byFolded;  // folded name -> first name in byte order
  std::unordered_set<std::string> exact;
  timespec modified{};
  bool racy = false;
};

// Built on first use: the memory start-up may map paths before this file's static objects
// would have been constructed.
struct PathCache {
  std::mutex mutex;
  std::unordered_map<std::string, FolderListing> folders;  // guarded by mutex
};

PathCache& Cache() {
  static PathCache* instance = new PathCache;  // never destroyed: used until the process ends
  return *instance;
}

// Splits at '/' dropping empty components.
std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The key of a folder in the cache: "." components and surplus slashes removed, "." for the
// current folder. ".." is left alone, since folding it lexically is wrong across symbolic links.
std::string CacheKey(const std::string& folder) {
  const bool absolute = !folder.empty() && folder[0] == '/';
  std::string key = absolute ? "/" : "";
  for (const std::string& part : SplitComponents(folder)) {
    if (part == ".") continue;
    if (!key.empty() && key.back() != '/') key += '/';
    key += part;
  }
  return key.empty() ? "." : key;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads a folder into a listing; false when it cannot be opened (missing, not a folder, denied).
bool LoadListing(const std::string& folder, FolderListing* listing) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  FolderListing fresh;
  fresh.modified = info.st_mtim;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  fresh.racy = now.tv_sec < info.st_mtim.tv_sec + kRacySeconds;
  for (const std::string& name : names) {
    fresh.byFolded.emplace(FoldAscii(name), name);  // emplace keeps the first in byte order
    fresh.exact.insert(name);
  }
  *listing = std::move(fresh);
  return true;
}

std::optional<std::string> Search(const FolderListing& listing, const std::string& component) {
  if (listing.exact.count(component)) return component;
  const auto it = listing.byFolded.find(FoldAscii(component));
  if (it == listing.byFolded.end()) return std::nullopt;
  return it->second;
}

// The name on disk of `component` inside `folder`, or nothing when the folder holds no such name.
std::optional<std::string> LookUp(const std::string& folder, const std::string& component) {
  const std::string key = CacheKey(folder);
  std::lock_guard<std::mutex> lock(Cache().mutex);
  auto& cache = Cache().folders;
  auto it = cache.find(key);
  if (it == cache.end()) {
    FolderListing listing;
    if (!LoadListing(folder, &listing)) return std::nullopt;
    if (cache.size() >= kMaxCachedFolders) cache.clear();
    it = cache.emplace(key, std::move(listing)).first;
    return Search(it->second, component);
  }
  if (auto found = Search(it->second, component)) return found;
  // A miss: the listing may be older than the folder's last change.
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    cache.erase(it);
    return std::nullopt;
  }
  if (!it->second.racy && SameTime(info.st_mtim, it->second.modified)) return std::nullopt;
  if (!LoadListing(folder, &it->second)) {
    cache.erase(it);
    return std::nullopt;
  }
  return Search(it->second, component);
}

// "\" to "/", drive letter dropped, repeated separators collapsed.
std::string Slashes(const std::string& windowsPath) {
  std::string path = windowsPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path = "/" + path.substr(2);
  }
  std::string collapsed;
  collapsed.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  return collapsed;
}

// Appends the components of `relative` to `base`, matching each against the disk until one is
// missing. `base` is used as it is. The components are read in place (a path may have thousands).
std::string MapBelow(const std::string& base, const std::string& relative) {
  const bool absolute = !relative.empty() && relative[0] == '/';
  const bool trailingSlash = !relative.empty() && relative.back() == '/';
  std::string result = absolute ? "/" : base;
  result.reserve(result.size() + relative.size() + 1);
  bool matching = true;
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    const std::string_view part(relative.data() + start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::optional<std::string> found;
    if (matching && part != "." && part != "..") {
      found = LookUp(result.empty() ? std::string(".") : result, std::string(part));
      if (!found) matching = false;
    }
    if (!result.empty() && result.back() != '/') result += '/';
    if (found) {
      result += *found;
    } else {
      result += part;
    }
  }
  if (trailingSlash && !result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string ParentFolder(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

}  // namespace

std::string ToNativePath(const std::string& windowsPath) {
  const std::string path = Slashes(windowsPath);
  if (path.empty() || path.find('\0') != std::string::npos) return path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return path;  // already spelled as on disk
  return MapBelow("", path);
}

bool ResolveConfined(const std::string& root, const std::string& relativeWindowsPath,
                     std::string* out) {
  if (relativeWindowsPath.empty() || relativeWindowsPath.find('\0') != std::string::npos) return false;
  std::string path = relativeWindowsPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path[0] == '/') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::vector<std::string> kept;
  for (const std::string& part : SplitComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return false;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string relative;
  for (const std::string& part : kept) {
    if (!relative.empty()) relative += '/';
    relative += part;
  }
  if (!relative.empty() && path.back() == '/') relative += '/';
  std::string base = root;
  if (!base.empty() && base.back() != '/') base += '/';
  *out = relative.empty() ? (root.empty() ? std::string(".") : root) : MapBelow(base, relative);
  return true;
}

void InvalidatePathCache(const std::string& nativePath) {
  const std::string self = CacheKey(nativePath);
  const std::string parent = CacheKey(ParentFolder(nativePath));
  const std::string below = self == "/" ? "/" : self + "/";
  std::lock_guard<std::mutex> lock(Cache().mutex);
  auto& cache = Cache().folders;
  for (auto it = cache.begin(); it != cache.end();) {
    const std::string& key = it->first;
    if (key == self || key == parent || key.compare(0, below.size(), below) == 0) {
      it = cache.erase(it);
    } else {
      ++it;
    }
  }
}

void ClearPathCache() {
  std::lock_guard<std::mutex> lock(Cache().mutex);
  auto& cache = Cache().folders;
  cache.clear();
}

}  // namespace platform
