/*
 * Fetches a URL with libcurl's easy interface and hands the body to the caller's sink as it
 * arrives. A request first goes through ParseHttpUrl, so libcurl gets the canonical text and not
 * the caller's; CanonicalizeHttpUrl ends after that step. While curl_easy_perform blocks,
 * WriteBody counts the bytes in a Transfer on HttpGet's stack and notes there why it stopped, and
 * MapError reads that note together with libcurl's code. The one-time libcurl set-up is the only
 * state that requests share.
 */
#include "platform/http/http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/os/file.hpp"

namespace platform {
namespace {

// curl_global_init is not safe against itself on every libcurl build: run it once, before the
// first handle, whichever thread asks first.
bool EnsureCurl() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  // A failed set-up is remembered too: call_once does not run again, so each later call returns
  // false.
  return ready;
}

// Releases the URL handle on every return path. curl_url gives null when memory runs out, which
// ParseHttpUrl checks before use.
struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() { curl_url_cleanup(url); }
};

// Reads one part of a parsed URL; empty when absent.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::string();
  std::string result(text);
  curl_free(text);
  return result;
}

// Parses an absolute http/https URL; false for anything else.
bool ParseHttpUrl(const std::string& text, CURLU* url) {
  if (!url || text.empty()) return false;
  // The bytes are read as unsigned: as a signed char, 0xC3 from a UTF-8 letter would be negative
  // and fail the test against 0x20.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  // libcurl may parse any scheme here; the comparison below is what limits it to http and https,
  // whatever the build supports.
  if (curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_URLENCODE | CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return false;
  }
  const std::string scheme = UrlPart(url, CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return false;
  // Host names compare without case; the canonical form has them in lower case.
  std::string host = UrlPart(url, CURLUPART_HOST);
  if (host.empty()) return false;
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK;
}

// The state of one request, reached by WriteBody through CURLOPT_WRITEDATA. The two flags tell
// apart causes that libcurl reports alike as CURLE_WRITE_ERROR.
struct Transfer {
  const HttpBodySink* sink = nullptr;
  uint64_t maxBodyBytes = 0;
  uint64_t received = 0;
  bool tooLarge = false;
  bool sinkFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* context) {
  Transfer& transfer = *static_cast<Transfer*>(context);
  const size_t bytes = size * count;
  // The subtraction cannot wrap, because received never passes the cap, whereas received + bytes
  // could. With a cap of 1000 and 900 received, a piece of 150 exceeds the 100 left and none of it
  // reaches the sink.
  if (transfer.maxBodyBytes != 0 && bytes > transfer.maxBodyBytes - transfer.received) {
    transfer.tooLarge = true;
    return 0;  // anything but `bytes` ends the transfer with a write error
  }
  transfer.received += bytes;
  // An empty piece skips the sink; returning 0 then equals the count and is no error.
  if (bytes != 0 && !(*transfer.sink)(reinterpret_cast<const uint8_t*>(data), bytes)) {
    transfer.sinkFailed = true;
    return 0;
  }
  return bytes;
}

HttpResult MapError(CURLcode code, const Transfer& transfer) {
  switch (code) {
    case CURLE_OK:
      return HttpResult::Ok;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpResult::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return HttpResult::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpResult::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpResult::TooLarge;
    case CURLE_HTTP_RETURNED_ERROR:
      return HttpResult::HttpError;
    case CURLE_WRITE_ERROR:
      if (transfer.tooLarge) return HttpResult::TooLarge;
      if (transfer.sinkFailed) return HttpResult::SinkFailed;
      return HttpResult::TransferFailed;
    default:
      return HttpResult::TransferFailed;
  }
}

// Splits a bypass list at ";", "," and white space.
template <class F>
void ForEachBypassEntry(const std::string& list, F&& visit) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && (list[i] == ';' || list[i] == ',' || std::isspace(static_cast<unsigned char>(list[i])))) ++i;
    size_t end = i;
    while (end < list.size() && list[end] != ';' && list[end] != ',' &&
           !std::isspace(static_cast<unsigned char>(list[end]))) {
      ++end;
    }
    // A trailing separator leaves end equal to i, so no empty entry is visited. A true from visit
    // ends the walk.
    if (end > i && visit(list.substr(i, end - i))) return;
    i = end;
  }
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && !b[i];
}

}  // namespace

const char* HttpResultText(HttpResult result) {
  switch (result) {
    case HttpResult::Ok: return "ok";
    case HttpResult::InvalidUrl: return "invalid or unsupported URL";
    case HttpResult::ConnectFailed: return "cannot connect";
    case HttpResult::Timeout: return "timed out";
    case HttpResult::TooLarge: return "answer too large";
    case HttpResult::HttpError: return "server answered with an error";
    case HttpResult::SinkFailed: return "data could not be stored";
    case HttpResult::TransferFailed: return "transfer failed";
  }
  return "transfer failed";
}

bool CanonicalizeHttpUrl(const std::string& url, std::string* out) {
  if (!EnsureCurl()) return false;
  UrlHandle parsed;
  if (!ParseHttpUrl(url, parsed.url)) return false;
  std::string canonical = UrlPart(parsed.url, CURLUPART_URL);
  if (canonical.empty()) return false;
  *out = std::move(canonical);
  return true;
}

bool HttpHostBypassesProxy(const std::string& host, const std::string& bypassList) {
  if (host.empty()) return false;
  bool bypass = false;
  ForEachBypassEntry(bypassList, [&](const std::string& entry) {
    // A colon marks an IPv6 address, which need not have a dot either: "server1" counts as local,
    // "::1" does not.
    if (EqualsNoCase(entry, "<local>")) {
      bypass = host.find('.') == std::string::npos && host.find(':') == std::string::npos;
    } else {
      bypass = MatchFileName(host, entry);
    }
    return bypass;
  });
  return bypass;
}

HttpResult HttpGet(const std::string& url, const HttpGetOptions& options, const HttpBodySink& sink) {
  if (!EnsureCurl()) return HttpResult::TransferFailed;
  UrlHandle parsed;
  if (!ParseHttpUrl(url, parsed.url)) return HttpResult::InvalidUrl;
  const std::string canonical = UrlPart(parsed.url, CURLUPART_URL);
  std::string host = UrlPart(parsed.url, CURLUPART_HOST);
  // libcurl keeps the brackets of an IPv6 host; without them "[::1]" can match a bypass entry
  // written as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  CURL* curl = curl_easy_init();
  if (!curl) return HttpResult::TransferFailed;

  Transfer transfer;
  transfer.sink = &sink;
  transfer.maxBodyBytes = options.maxBodyBytes;

  bool ok = true;
  // curl_easy_setopt takes its value as a variadic argument, so each must have the exact type
  // libcurl reads, hence the casts to long and curl_off_t. The first failure clears ok and the
  // remaining calls are skipped.
  auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(curl, option, value) == CURLE_OK; };
  set(CURLOPT_URL, canonical.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(HttpGetOptions::kMaxRedirects));
  set(CURLOPT_FAILONERROR, 1L);
  set(CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: safe on any thread
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
  set(CURLOPT_WRITEFUNCTION, &WriteBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  if (options.maxBodyBytes != 0) {
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  }
  if (!options.userAgent.empty()) set(CURLOPT_USERAGENT, options.userAgent.c_str());
  if (!options.proxy.empty()) {
    // An empty proxy text tells libcurl not to use any proxy, not even the environment's.
    const bool bypass = HttpHostBypassesProxy(host, options.proxyBypass);
    set(CURLOPT_PROXY, bypass ? "" : options.proxy.c_str());
  } else if (!options.systemProxy) {
    set(CURLOPT_PROXY, "");
  }

  HttpResult result = HttpResult::TransferFailed;
  // If an option failed, such as the protocol limit or the cap, nothing is sent and the result
  // stays TransferFailed.
  if (ok) result = MapError(curl_easy_perform(curl), transfer);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace platform
