// Feeds arbitrary text to the URL check of the HTTP layer and to the proxy bypass matcher.
// Input: the URL, then optionally a zero byte and a bypass list matched against the URL's
// canonical form and against the raw second half.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/http/http.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* zero = std::memchr(data, 0, size);
  const size_t urlLength = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
  const std::string url(text, urlLength);
  const std::string list = zero ? std::string(text + urlLength + 1, size - urlLength - 1) : std::string();

  std::string canonical;
  if (platform::CanonicalizeHttpUrl(url, &canonical)) {
    // The canonical form is itself canonical.
    std::string again;
    if (!platform::CanonicalizeHttpUrl(canonical, &again)) __builtin_trap();
  }
  platform::HttpHostBypassesProxy(url, list);
  platform::HttpHostBypassesProxy(list, url);
  return 0;
}
