#pragma once

// Blocking HTTP GET in place of the Windows internet library.
//
// What it validates: only "http://" and "https://" URLs are fetched, also after a redirect (at
// most kMaxRedirects of them); HTTPS certificates are verified. Every request has a connect
// time-out and a total time-out, and an optional cap on the body size, checked against the
// announced length before the body starts and against the bytes received while it arrives.
// An answer with an HTTP status of 400 or more is a failure, not a body.
//
// Proxies: a named proxy is used unless the URL's host matches the bypass list; without a named
// proxy the system's settings apply (the standard proxy variables of the environment) unless
// the caller asks for a direct connection.
//
// How it reports failure: HttpGet returns an HttpResult; nothing is logged here and nothing
// throws. Ownership: the caller owns the sink; it is called on the calling thread only, in the
// order the bytes arrive. Several requests may run at once on different threads: each uses
// only its own handles.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

enum class HttpResult {
  Ok,
  InvalidUrl,         // not a URL, or not http/https
  ConnectFailed,      // host or proxy unknown, connection refused
  Timeout,            // the connect or the total time-out ran out
  TooLarge,           // the body is longer than the cap
  HttpError,          // status 400 or above
  SinkFailed,         // the sink refused the data
  TransferFailed,     // anything else (TLS, broken connection, protocol error)
};

// A short English text for the result, for report lines.
const char* HttpResultText(HttpResult result);

struct HttpGetOptions {
  static constexpr int kMaxRedirects = 5;

  std::string userAgent;
  // "host:port" (a scheme in front is allowed); empty: no named proxy.
  std::string proxy;
  // Hosts that go around the named proxy: entries separated by ";", "," or white space, each a
  // host name or address with "*" and "?" wildcards matched without case; "<local>" stands for
  // every host name without a dot.
  std::string proxyBypass;
  // Without a named proxy: true uses the system's proxy settings, false connects directly.
  bool systemProxy = true;
  uint32_t connectTimeoutMs = 15000;
  uint32_t totalTimeoutMs = 120000;
  // Largest body accepted, bytes; 0 means no cap.
  uint64_t maxBodyBytes = 0;
};

// Receives the body in pieces as they arrive; returning false stops the transfer
// (SinkFailed).
using HttpBodySink = std::function<bool(const uint8_t* data, size_t size)>;

// Fetches `url` with a GET, without caching, and hands the body to `sink`. On a failure part of
// the body may already have been handed over.
HttpResult HttpGet(const std::string& url, const HttpGetOptions& options, const HttpBodySink& sink);

// The canonical form of an http or https URL (scheme and host lower-cased, characters that
// cannot stand in a URL percent-encoded, "." and ".." path segments resolved). False for
// anything else, `out` untouched.
bool CanonicalizeHttpUrl(const std::string& url, std::string* out);

// True when `host` matches an entry of a bypass list in the form of HttpGetOptions::proxyBypass.
bool HttpHostBypassesProxy(const std::string& host, const std::string& bypassList);

}  // namespace platform
