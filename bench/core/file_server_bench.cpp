// Reading a 256 MiB file through the file server against one pread of the whole file into one
// buffer. The file is written under /tmp once per run and deleted at exit. Warm figures read
// the file once first, so that the system's page cache holds it for ours and the peer alike.
// "Cold" builds a new server per iteration, so every page goes through the worker's scatter
// reads; "Warm" reads again from the server's own page cache.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/files/file_buffer_loading.hpp"
#include "core/files/file_server.hpp"
#include "platform/os/file.hpp"

namespace {

constexpr uint32_t kFileSize = 256u << 20;

// Owns the test file: written on first use, deleted when the program ends (the object that
// holds the path is the one that deletes it, so the path is still there when it does).
struct TestFileOwner {
  std::string path;
  TestFileOwner() : path("/tmp/file_server_bench_" + std::to_string(std::random_device{}()) + ".bin") {
    platform::FileHandle out;
    out.OpenForWrite(path);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
    for (uint32_t written = 0; written < kFileSize; written += block.size()) {
      out.Write(block.data(), block.size());
    }
    out.Close();
  }
  ~TestFileOwner() { platform::DeleteFile(path); }
};

const std::string& TestFile() {
  static const TestFileOwner owner;
  return owner.path;
}

// Reads the whole file once, so that the system's page cache holds it before a warm figure is
// taken (other benchmarks of the run may have pushed it out).
void WarmPageCache(std::vector<char>& buffer) {
  platform::FileHandle file;
  file.OpenForRead(TestFile());
  file.ReadAt(0, buffer.data(), kFileSize);
}

void ReadAll(FileServerST& server, std::vector<char>& into) {
  ReadHandleInfo* handle = server.OpenReadHandle(TestFile().c_str());
  Ref<FileBufferLoading> source = new FileBufferLoading(&server, handle);
  const uint32_t n = source->Read(into.data(), 0, kFileSize);
  if (n != kFileSize) std::fprintf(stderr, "short read %u\n", n);
}

void BM_PreadWholeFile(benchmark::State& state) {
  std::vector<char> buffer(kFileSize);
  WarmPageCache(buffer);
  platform::FileHandle file;
  file.OpenForRead(TestFile());
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.ReadAt(0, buffer.data(), kFileSize));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_PreadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pread into memory that was never touched, as a cold server's page store is: the
// first-touch page faults are part of the figure.
void BM_PreadWholeFileFreshBuffer(benchmark::State& state) {
  platform::FileHandle file;
  file.OpenForRead(TestFile());
  for (auto _ : state) {
    std::unique_ptr<char[]> buffer(new char[kFileSize]);
    benchmark::DoNotOptimize(file.ReadAt(0, buffer.get(), kFileSize));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_PreadWholeFileFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the memory store's view-cache budget in MiB (0: every view is unmapped with its last
// page, as before the view cache existed).
void BM_FileServerCold(benchmark::State& state) {
  std::vector<char> buffer(kFileSize);
  for (auto _ : state) {
    FileServerST server;
    server.SetCacheLimit(320u << 20);
    server.Store().SetViewCacheBudget(size_t(state.range(0)) << 20);
    server.Start();
    ReadAll(server, buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileServerCold)->Arg(0)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileServerWarm(benchmark::State& state) {
  std::vector<char> buffer(kFileSize);
  WarmPageCache(buffer);
  FileServerST server;
  server.SetCacheLimit(320u << 20);
  server.Store().SetViewCacheBudget(size_t(state.range(0)) << 20);
  server.Start();
  ReadAll(server, buffer);
  for (auto _ : state) {
    ReadAll(server, buffer);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(BM_FileServerWarm)->Arg(0)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The paired figure: the warm server (view cache on) against a pread of the whole file from a
// warm page cache into a buffer that was touched before.
void BM_Ours_FileServerWarm(benchmark::State& state) { BM_FileServerWarm(state); }
void BM_Peer_FileServerWarm(benchmark::State& state) { BM_PreadWholeFile(state); }
BENCHMARK(BM_Ours_FileServerWarm)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peer_FileServerWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
