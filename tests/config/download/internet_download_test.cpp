/*
 * Drives DownloadToFile and DownloadToMemory over real HTTP connections to a LocalHttpServer and
 * compares the file, the memory block and the recorded requests with what was served. The fixture
 * gives every test its own server, download folder and registry, and puts that registry in place
 * of the system one, so proxy settings come only from values a test writes. SetUp must succeed
 * before a body runs, and TearDown puts the former registry back. A test first registers its
 * replies, then downloads, then looks at the target and the folder. The limits are lowered in the
 * failure tests so that time-outs and size caps are reached quickly.
 */
#include "config/download/internet_download.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry.hpp"
#include "platform/os/system_registry.hpp"
#include "support/local_http_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::LocalHttpServer;
using test_support::TempDir;

// Windows keeps a user's proxy settings under this key; the proxy test writes ProxyEnable,
// ProxyServer and ProxyOverride here.
constexpr const char* kSettingsKey =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Downloads of local URLs are direct unless the environment names a proxy for them, which
// would make these tests ask that proxy instead.
bool EnvironmentNamesProxy() {
  // Both spellings are looked up because environment names are case-sensitive outside Windows.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset.
    if (value && *value) return true;
  }
  return false;
}

// The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0, but byte
// 256 is (1792 + 1) & 0xff = 1. A body with a block of 256 bytes lost or repeated therefore
// differs from the expected one.
std::string Pattern(size_t size) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return body;
}

// Installs a registry of a temporary folder as the system registry for the test's lifetime.
class InternetDownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip or a failed ASSERT leaves SetUp at once; the test body is then not run, but TearDown
    // still is.
    if (EnvironmentNamesProxy()) GTEST_SKIP() << "the environment names a proxy";
    ASSERT_TRUE(server_.Listening());
    ASSERT_TRUE(registry_.Open((registryDir_.Path() / "reg").string()));
    previous_ = platform::SetSystemRegistry(&registry_);
  }
  void TearDown() override {
    // previous_ is still null when SetUp stopped before the exchange, and then there is nothing to
    // put back.
    if (previous_) platform::SetSystemRegistry(previous_);
  }

  void Serve(const std::string& path, const std::string& body) {
    LocalHttpServer::Reply reply;
    reply.body = body;
    server_.SetReply(path, reply);
  }
  std::string FilePath(const char* name) const { return (files_.Path() / name).string(); }
  // Every partial file left in the download folder.
  size_t PartialFiles() const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(files_.Path())) {
      // Partial files are recognised by their extension alone, whatever the rest of their name is.
      if (entry.path().extension() == ".part") ++count;
    }
    return count;
  }

  LocalHttpServer server_;
  TempDir files_;
  TempDir registryDir_;
  // Declared after registryDir_ and so destroyed before it: the registry is gone by the time its
  // folder is cleaned up.
  platform::Registry registry_;
  platform::Registry* previous_ = nullptr;
};

TEST_F(InternetDownloadTest, FileReceivesTheWholeBody) {
  // An empty body must still count as a success, 1024 and 1025 lie on both sides of 1 KiB, and
  // 70000 goes past 64 KiB. From the second round on the target already exists and has to be
  // replaced.
  for (size_t size : {size_t(0), size_t(1), size_t(1024), size_t(1025), size_t(70000)}) {
    const std::string path = "/body" + std::to_string(size);
    const std::string body = Pattern(size);
    Serve(path, body);
    const std::string file = FilePath("squad.xml");
    ASSERT_TRUE(DownloadToFile(server_.Url(path).c_str(), file.c_str(), nullptr)) << size;
    EXPECT_EQ(files_.ReadFile("squad.xml"), body) << size;
    EXPECT_EQ(PartialFiles(), 0u) << size;
  }
}

TEST_F(InternetDownloadTest, FailedFileDownloadLeavesEarlierFileAndNoPartial) {
  LocalHttpServer::Reply stall;
  stall.stall = true;
  server_.SetReply("/stall", stall);
  Serve("/big", Pattern(5000));
  InternetDownloadLimits limits;
  // The stalled reply runs into the 200 ms, and the 5000 bytes of /big exceed the 4096 allowed.
  limits.totalTimeoutMs = 200;
  limits.maxFileBytes = 4096;

  const std::string file = FilePath("squad.xml");
  files_.WriteFile("squad.xml", "earlier");
  const std::string cases[] = {
      server_.Url("/missing"),               // 404
      server_.Url("/stall"),                 // time-out
      server_.Url("/big"),                   // over the cap
      "ftp://" + server_.HostPort() + "/x",  // not http
      "http://127.0.0.1:1/unreachable",      // nothing listens on port 1
  };
  for (const std::string& url : cases) {
    EXPECT_FALSE(DownloadToFile(url.c_str(), file.c_str(), nullptr, limits)) << url;
    EXPECT_EQ(files_.ReadFile("squad.xml"), "earlier") << url;
    EXPECT_EQ(PartialFiles(), 0u) << url;
  }
  // A null URL and an empty target name are refused as well, here with the default limits.
  EXPECT_FALSE(DownloadToFile(nullptr, file.c_str(), nullptr));
  EXPECT_FALSE(DownloadToFile(server_.Url("/big").c_str(), "", nullptr));
}

TEST_F(InternetDownloadTest, ConcurrentDownloadsOfOneTargetEachWriteWholeFiles) {
  const std::string body = Pattern(100000);
  Serve("/shared", body);
  const std::string file = FilePath("shared.paa");
  const std::string url = server_.Url("/shared");
  std::atomic<int> succeeded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // The lambda captures by reference, so url, file and succeeded must outlive the threads; the
    // join below ensures it. The counter is atomic because the four threads may raise it at once.
    threads.emplace_back([&] {
      if (DownloadToFile(url.c_str(), file.c_str(), nullptr)) ++succeeded;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), 4);
  // Whichever download finishes last, the target must hold one whole body and not a mixture of
  // several.
  EXPECT_EQ(files_.ReadFile("shared.paa"), body);
  EXPECT_EQ(PartialFiles(), 0u);
}

TEST_F(InternetDownloadTest, MemoryBlockStartsAt64KiBAndDoubles) {
  struct Case {
    size_t size;
    size_t capacity;
  };
  // A body of exactly 65536 bytes still fits the first block; 70000 needs one doubling, and 300000
  // needs three, since 262144 is too small.
  for (const Case& c : {Case{0, 65536}, Case{65536, 65536}, Case{70000, 131072}, Case{300000, 524288}}) {
    const std::string path = "/m" + std::to_string(c.size);
    const std::string body = Pattern(c.size);
    Serve(path, body);
    // A value no case serves, so that the empty body shows whether the size was really written.
    size_t size = 12345;
    const DownloadedBlock block = DownloadToMemory(server_.Url(path).c_str(), &size, nullptr);
    ASSERT_FALSE(block.IsNull()) << c.size;
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(block.Size(), c.size);
    EXPECT_EQ(block.Capacity(), c.capacity);
    EXPECT_EQ(std::string(block.Data(), block.Size()), body);
  }
}

TEST_F(InternetDownloadTest, OversizedOrStalledMemoryDownloadIsRefused) {
  LocalHttpServer::Reply announced;
  announced.body = Pattern(100);
  // The body itself is 100 bytes, well under the cap of 100000, so nothing but the announced
  // length can cause the refusal.
  announced.announcedLength = 200000;  // refused from the header alone
  server_.SetReply("/announced", announced);
  LocalHttpServer::Reply unannounced;
  unannounced.body = Pattern(150000);
  // Without a length the cap can only be noticed while the 150000 bytes arrive.
  unannounced.sendLength = false;
  server_.SetReply("/unannounced", unannounced);
  LocalHttpServer::Reply stall;
  stall.stall = true;
  server_.SetReply("/stall", stall);
  InternetDownloadLimits limits;
  limits.maxMemoryBytes = 100000;
  limits.totalTimeoutMs = 200;

  for (const char* path : {"/announced", "/unannounced", "/stall"}) {
    // Starts at 1 to show that a refused download resets it to 0.
    size_t size = 1;
    const DownloadedBlock block = DownloadToMemory(server_.Url(path).c_str(), &size, nullptr, limits);
    EXPECT_TRUE(block.IsNull()) << path;
    EXPECT_EQ(size, 0u) << path;
  }
}

TEST_F(InternetDownloadTest, RequestCarriesAgentNameAndNoOverlongUrlIsSent) {
  Serve("/a", "x");
  size_t size = 0;
  ASSERT_FALSE(DownloadToMemory(server_.Url("/a").c_str(), &size, nullptr).IsNull());
  ASSERT_EQ(server_.Requests().size(), 1u);
  // rfind with position 0 looks only at the start of the request, so 0 means that it begins with
  // this line.
  EXPECT_EQ(server_.Requests()[0].rfind("GET /a HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(server_.Requests()[0].find("User-Agent: DEVaviRodedo\r\n"), std::string::npos);

  // The canonical URL must fit 255 characters.
  const std::string prefix = server_.Url("/");
  // prefix already ends in the slash, so adding 255 - prefix.size() letters makes a URL of exactly
  // 255 characters.
  Serve("/" + std::string(255 - prefix.size(), 'a'), "fits");
  EXPECT_FALSE(DownloadToMemory((prefix + std::string(255 - prefix.size(), 'a')).c_str(), &size, nullptr).IsNull());
  EXPECT_TRUE(DownloadToMemory((prefix + std::string(256 - prefix.size(), 'a')).c_str(), &size, nullptr).IsNull());
  // One request for /a and one for the URL of 255 characters; the URL of 256 was refused before
  // anything was sent.
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(InternetDownloadTest, ProxyComesFromArgumentElseFromUserSettings) {
  LocalHttpServer proxy;
  ASSERT_TRUE(proxy.Listening());
  LocalHttpServer::Reply reply;
  reply.body = "through proxy";
  // A request to a proxy names the full URL instead of a path, so the reply is filed under that.
  // The .invalid domain is reserved and does not resolve, hence an answer can only have come
  // through the proxy.
  proxy.SetReply("http://squads.invalid/s.xml", reply);
  const char* remote = "http://squads.invalid/s.xml";
  size_t size = 0;

  // The explicit proxy, with the registry's switch off.
  ASSERT_TRUE(registry_.SetDword(kSettingsKey, "ProxyEnable", 0));
  // Nothing answers on this port, so the download would fail if the registry's proxy were taken
  // over the argument.
  ASSERT_TRUE(registry_.SetString(kSettingsKey, "ProxyServer", "127.0.0.1:1"));
  DownloadedBlock block = DownloadToMemory(remote, &size, proxy.HostPort().c_str());
  ASSERT_FALSE(block.IsNull());
  EXPECT_EQ(std::string(block.Data(), size), "through proxy");

  // The switch off and no argument: direct, so a local URL reaches the server itself.
  Serve("/direct", "direct");
  EXPECT_FALSE(DownloadToMemory(server_.Url("/direct").c_str(), &size, nullptr).IsNull());

  // The switch on: the registry's proxy.
  ASSERT_TRUE(registry_.SetDword(kSettingsKey, "ProxyEnable", 1));
  ASSERT_TRUE(registry_.SetString(kSettingsKey, "ProxyServer", proxy.HostPort()));
  block = DownloadToMemory(remote, &size, nullptr);
  ASSERT_FALSE(block.IsNull());
  EXPECT_EQ(std::string(block.Data(), size), "through proxy");
  // One request with the explicit proxy and one with the registry's; the direct download in
  // between added none.
  EXPECT_EQ(proxy.Requests().size(), 2u);

  // Its bypass list sends the local server's host around the proxy.
  ASSERT_TRUE(registry_.SetString(kSettingsKey, "ProxyOverride", "<local>;127.0.0.1"));
  EXPECT_FALSE(DownloadToMemory(server_.Url("/direct").c_str(), &size, nullptr).IsNull());
  EXPECT_EQ(proxy.Requests().size(), 2u);
  // The two direct downloads, one with the switch off and one through the bypass list.
  EXPECT_EQ(server_.Requests().size(), 2u);
}

}  // namespace
