/*
 * Drives platform::HttpGet and the URL and proxy helpers beside it, with LocalHttpServer playing
 * the web server or the proxy, so no fetch depends on an outside host. A fetch test registers its
 * replies by path first, then runs the transfer with options built on DirectOptions, and last
 * compares the result code, the collected body and, where it matters, the requests the server
 * recorded. The two HttpUrl tests are plain tables and start no server.
 */
#include "platform/http/http.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/local_http_server.hpp"

namespace {

using platform::HttpGet;
using platform::HttpGetOptions;
using platform::HttpResult;
using test_support::LocalHttpServer;

// Local requests never go through a proxy of the environment.
HttpGetOptions DirectOptions() {
  HttpGetOptions options;
  options.systemProxy = false;
  // The limits are far above what a local transfer needs; they only turn a hang into a failed test
  // after 30 seconds. Tests about limits lower single fields of the returned copy.
  options.connectTimeoutMs = 10000;
  options.totalTimeoutMs = 30000;
  return options;
}

struct Fetched {
  HttpResult result;
  std::string body;
};

// The sink appends each chunk and accepts it, so it never ends a transfer itself. After a failure
// the body still holds whatever was delivered before it, which lets callers check how much got
// through.
Fetched Fetch(const std::string& url, const HttpGetOptions& options) {
  Fetched fetched;
  fetched.result = HttpGet(url, options, [&](const uint8_t* data, size_t size) {
    fetched.body.append(reinterpret_cast<const char*>(data), size);
    return true;
  });
  return fetched;
}

struct CanonicalCase {
  const char* url;
  const char* canonical;  // null: refused
};

// Scheme and host are lowered while the path keeps its case, a space becomes %20, dot segments are
// folded, and port and query survive. Line breaks are refused, not escaped, because a raw one
// would end the request line early and turn the rest of the URL into a header.
TEST(HttpUrl, OnlyHttpAndHttpsAreAccepted) {
  const CanonicalCase cases[] = {
      {"http://example.org/squad.xml", "http://example.org/squad.xml"},
      {"https://example.org/a/b.paa", "https://example.org/a/b.paa"},
      {"HTTP://Example.ORG/Squad.xml", "http://example.org/Squad.xml"},
      {"http://example.org/my squad.xml", "http://example.org/my%20squad.xml"},
      {"http://example.org/a/../b.xml", "http://example.org/b.xml"},
      {"http://127.0.0.1:8080/x?y=1", "http://127.0.0.1:8080/x?y=1"},
      {"ftp://example.org/squad.xml", nullptr},
      {"file:///etc/passwd", nullptr},
      {"gopher://example.org/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"example.org/squad.xml", nullptr},
      {"http://", nullptr},
      {"", nullptr},
      {"http://example.org/a\nb", nullptr},
      {"http://example.org/a\rHost: evil", nullptr},
  };
  for (const CanonicalCase& c : cases) {
    // The marker shows that a refusal leaves the output string as it was, so a caller may keep an
    // earlier value in it.
    std::string out = "untouched";
    const bool ok = platform::CanonicalizeHttpUrl(c.url, &out);
    if (c.canonical) {
      EXPECT_TRUE(ok) << c.url;
      EXPECT_EQ(out, c.canonical) << c.url;
    } else {
      EXPECT_FALSE(ok) << c.url;
      EXPECT_EQ(out, "untouched") << c.url;
    }
  }
}

TEST(HttpUrl, BypassListMatchesHostsWithoutCase) {
  struct Case {
    const char* host;
    const char* list;
    bool bypass;
  };
  const Case cases[] = {
      {"intranet", "<local>", true},
      {"example.org", "<local>", false},
      {"127.0.0.1", "<local>", false},
      {"127.0.0.1", "<local>;127.0.0.1", true},
      {"Squads.Example.org", "*.example.ORG", true},
      {"example.org", "*.example.org", false},
      {"host1.lan", "host?.lan", true},
      {"host10.lan", "host?.lan", false},
      {"b.org", "a.org, b.org c.org", true},
      {"example.org", "", false},
      {"", "*", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::HttpHostBypassesProxy(c.host, c.list), c.bypass) << c.host << " / " << c.list;
  }
}

TEST(HttpGet, FetchesBodyAndSendsAgent) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Listening());
  LocalHttpServer::Reply reply;
  // A body of this size is likely to reach the sink in several chunks, so the comparison below
  // also covers their order and completeness.
  reply.body = std::string(300000, 'q');
  server.SetReply("/big", reply);
  HttpGetOptions options = DirectOptions();
  options.userAgent = "TestAgent/1";

  const Fetched fetched = Fetch(server.Url("/big"), options);
  EXPECT_EQ(fetched.result, HttpResult::Ok);
  EXPECT_EQ(fetched.body, reply.body);
  // Must be an ASSERT: the next line indexes the first request.
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_NE(server.Requests()[0].find("User-Agent: TestAgent/1\r\n"), std::string::npos);
}

TEST(HttpGet, FailuresAreReportedAsSuch) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Listening());
  LocalHttpServer::Reply toFile;
  toFile.status = 302;
  toFile.location = "file:///etc/hostname";
  server.SetReply("/to-file", toFile);
  LocalHttpServer::Reply forbidden;
  forbidden.status = 403;
  forbidden.body = "go away";
  server.SetReply("/forbidden", forbidden);
  LocalHttpServer::Reply announced;
  announced.body = std::string(1000, 'x');
  server.SetReply("/announced", announced);
  LocalHttpServer::Reply unannounced;
  unannounced.body = std::string(200000, 'y');
  unannounced.sendLength = false;
  server.SetReply("/unannounced", unannounced);

  HttpGetOptions options = DirectOptions();
  // One byte below the 1000 of /announced, where the stated length already exceeds the cap.
  // /unannounced states no length, so there the excess only shows while the bytes are counted.
  options.maxBodyBytes = 999;
  struct Case {
    std::string path;
    HttpResult expected;
  };
  const Case cases[] = {
      {"/to-file", HttpResult::InvalidUrl},  // a redirect may not leave http and https
      {"/forbidden", HttpResult::HttpError},
      {"/missing", HttpResult::HttpError},
      {"/announced", HttpResult::TooLarge},
      {"/unannounced", HttpResult::TooLarge},
  };
  for (const Case& c : cases) {
    const Fetched fetched = Fetch(server.Url(c.path), options);
    EXPECT_EQ(fetched.result, c.expected) << c.path << ": " << platform::HttpResultText(fetched.result);
    // Holds for failed transfers too: the sink is never handed more than the cap, even when the
    // body turns out too large midway.
    EXPECT_LE(fetched.body.size(), options.maxBodyBytes) << c.path;
  }
  EXPECT_EQ(Fetch("ftp://" + server.HostPort() + "/x", options).result, HttpResult::InvalidUrl);
}

TEST(HttpGet, BodyExactlyAtTheCapIsAccepted) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Listening());
  LocalHttpServer::Reply reply;
  reply.body = std::string(4096, 'z');
  // Without a stated length the cap is checked by counting, and a count equal to the cap must
  // still pass: 4096 of 4096 is Ok.
  reply.sendLength = false;
  server.SetReply("/exact", reply);
  HttpGetOptions options = DirectOptions();
  options.maxBodyBytes = 4096;
  const Fetched fetched = Fetch(server.Url("/exact"), options);
  EXPECT_EQ(fetched.result, HttpResult::Ok);
  EXPECT_EQ(fetched.body.size(), 4096u);
}

TEST(HttpGet, StalledServerTimesOut) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Listening());
  LocalHttpServer::Reply stall;
  stall.stall = true;
  server.SetReply("/stall", stall);
  HttpGetOptions options = DirectOptions();
  // The connect limit stays at 10 seconds, so it is the total limit that has to end this transfer.
  options.totalTimeoutMs = 200;
  EXPECT_EQ(Fetch(server.Url("/stall"), options).result, HttpResult::Timeout);
  // The server sees the client give up.
  server.WaitServed(1);
}

TEST(HttpGet, RefusingSinkStopsTheTransfer) {
  LocalHttpServer server;
  ASSERT_TRUE(server.Listening());
  LocalHttpServer::Reply reply;
  reply.body = "payload";
  server.SetReply("/p", reply);
  // The sink refuses its first chunk. The result must be SinkFailed, which callers can tell apart
  // from a network or HTTP error.
  const HttpResult result =
      HttpGet(server.Url("/p"), DirectOptions(), [](const uint8_t*, size_t) { return false; });
  EXPECT_EQ(result, HttpResult::SinkFailed);
}

TEST(HttpGet, NamedProxyIsUsedUnlessBypassed) {
  LocalHttpServer proxy;
  ASSERT_TRUE(proxy.Listening());
  LocalHttpServer::Reply reply;
  reply.body = "via proxy";
  // A client asks a proxy with the whole URL in the request line, so the reply is registered under
  // that and not under a path. Names in .invalid never resolve, hence an Ok can only have come
  // through the proxy.
  proxy.SetReply("http://squads.invalid/s.xml", reply);
  HttpGetOptions options = DirectOptions();
  options.proxy = proxy.HostPort();
  // squads.invalid has a dot, so <local> does not exempt it.
  options.proxyBypass = "<local>";

  const Fetched viaProxy = Fetch("http://squads.invalid/s.xml", options);
  EXPECT_EQ(viaProxy.result, HttpResult::Ok);
  EXPECT_EQ(viaProxy.body, "via proxy");

  // A bypassed host is asked directly: the proxy sees no second request.
  LocalHttpServer origin;
  ASSERT_TRUE(origin.Listening());
  LocalHttpServer::Reply direct;
  direct.body = "direct";
  origin.SetReply("/d", direct);
  options.proxyBypass = "<local>;127.0.0.1";
  const Fetched bypassed = Fetch(origin.Url("/d"), options);
  EXPECT_EQ(bypassed.result, HttpResult::Ok);
  EXPECT_EQ(bypassed.body, "direct");
  // Still the one request from the first fetch.
  EXPECT_EQ(proxy.Requests().size(), 1u);
}

}  // namespace
