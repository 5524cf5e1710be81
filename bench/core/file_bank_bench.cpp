// Reading the stored files of a bank against memcpy of the same bytes, and opening a bank
// against one pread of its header. Two banks are packed once by the bank writer under /tmp and
// deleted at exit: 200 files of 1 MiB (200 MiB), and 4,000 files of 512 B - 128 KiB. Each bank
// is then read back from the disk once, so that it sits in the system's file cache as a shipped
// bank does (not in the pieces its writer left there).
// - BankRead1M / BankReadSmall: every file read through the mounted bank (header loaded);
//   the peer copies the same sizes file by file out of one memory block.
// - BankOpen: opening the 200 MiB bank and loading its header; the peer opens the file and
//   reads the header bytes with one pread.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/bank_writer.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"
#include "support/peer_alloc.hpp"

namespace {

constexpr int kLargeFiles = 200;
constexpr uint32_t kLargeSize = 1u << 20;
constexpr int kSmallFiles = 4000;
constexpr uint32_t kSmallMax = 128u << 10;

// Log-uniform sizes 512 B - 128 KiB from a fixed seed.
uint32_t SmallSize(int i) {
  uint32_t x = static_cast<uint32_t>(i) * 2654435761u + 17;
  x ^= x >> 13;
  x *= 1664525u;
  const int shift = 9 + static_cast<int>((x >> 4) % 8);  // 512 .. 64 KiB
  return (1u << shift) + (x >> 12) % (1u << shift);
}

// Owns a temporary folder with a bank; removes it at exit.
struct BenchBank {
  std::filesystem::path dir;
  std::string bankPath;  // without extension
  uint64_t totalBytes = 0;
  int files = 0;
  BenchBank(const char* tag, int count, bool small) : files(count) {
    dir = std::filesystem::temp_directory_path() /
          (std::string("file_bank_bench_") + tag + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "src");
    PeerVector<char> block(small ? kSmallMax : kLargeSize);
    uint32_t x = 7;
    for (char& c : block) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
    for (int i = 0; i < count; i++) {
      const uint32_t size = small ? SmallSize(i) : kLargeSize;
      std::ofstream out(dir / "src" / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(size));
      totalBytes += size;
    }
    bankPath = (dir / "bench").string();
    WriteBank((bankPath + ".tbo").c_str(), (dir / "src").string().c_str());
    std::filesystem::remove_all(dir / "src");
    ReloadFromDisk((bankPath + ".tbo").c_str());
  }
  // Puts the bank in the system's file cache as a shipped bank gets there, read from the disk:
  // a file just written sits in the cache in the writer's small pieces, which makes every later
  // read of it slower than a read of a file that came from the disk.
  static void ReloadFromDisk(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    PeerVector<char> block(1u << 20);
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd, block.data(), block.size(), at);
      if (got <= 0) break;
      at += got;
    }
    ::close(fd);
  }
  ~BenchBank() { std::filesystem::remove_all(dir); }
};

BenchBank& LargeBank() {
  static BenchBank bank("large", kLargeFiles, false);
  return bank;
}
BenchBank& SmallBank() {
  static BenchBank bank("small", kSmallFiles, true);
  return bank;
}

struct ReadContext {
  QFBank* bank;
  char* destination;
  uint64_t bytes;
};

void ReadOne(const FileInfo& info, void* context) {
  ReadContext& c = *static_cast<ReadContext*>(context);
  Ref<IFileBuffer> buffer = c.bank->OpenFileBuffer(info.GetKey());
  QIFStream in;
  in.Open(buffer);
  c.bytes += in.Read(c.destination, static_cast<uint32_t>(in.GetDataSize()));
}

void ReadBank(BenchBank& source, uint32_t largest, benchmark::State& state) {
  QFBank bank;
  if (!bank.Open(source.bankPath.c_str()) || !bank.LoadHeader()) {
    state.SkipWithError("bank did not open");
    return;
  }
  PeerVector<char> destination(largest);
  for (auto _ : state) {
    ReadContext c{&bank, destination.data(), 0};
    bank.ForEachFile(ReadOne, &c);
    if (c.bytes != source.totalBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.totalBytes));
}

// The same sizes copied file by file out of one block of the whole data.
void CopyFiles(BenchBank& source, bool small, uint32_t largest, benchmark::State& state) {
  PeerVector<char> data(source.totalBytes, 1);
  PeerVector<char> destination(largest);
  for (auto _ : state) {
    uint64_t at = 0;
    for (int i = 0; i < source.files; i++) {
      const uint32_t size = small ? SmallSize(i) : kLargeSize;
      std::memcpy(destination.data(), data.data() + at, size);
      at += size;
    }
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.totalBytes));
}

void BM_Ours_BankRead1M(benchmark::State& state) { ReadBank(LargeBank(), kLargeSize, state); }
void BM_Peer_BankRead1M(benchmark::State& state) { CopyFiles(LargeBank(), false, kLargeSize, state); }
void BM_Ours_BankReadSmall(benchmark::State& state) { ReadBank(SmallBank(), kSmallMax, state); }
void BM_Peer_BankReadSmall(benchmark::State& state) { CopyFiles(SmallBank(), true, kSmallMax, state); }
BENCHMARK(BM_Ours_BankRead1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_BankRead1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_BankReadSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_BankReadSmall)->Unit(benchmark::kMillisecond);

void BM_Ours_BankOpen(benchmark::State& state) {
  const std::string& path = LargeBank().bankPath;
  for (auto _ : state) {
    QFBank bank;
    if (!bank.Open(path.c_str()) || !bank.LoadHeader()) {
      state.SkipWithError("bank did not open");
      return;
    }
    benchmark::DoNotOptimize(&bank);
  }
}

// The header is everything before the first file's data.
void BM_Peer_BankOpen(benchmark::State& state) {
  const std::string path = LargeBank().bankPath + ".tbo";
  int64_t begin = 0, end = 0;
  {
    QFBank bank;
    if (!bank.Open(LargeBank().bankPath.c_str()) || !bank.LoadHeader() || !bank.GetDataRange(begin, end)) {
      state.SkipWithError("bank did not open");
      return;
    }
  }
  PeerVector<char> header(static_cast<size_t>(begin));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0 || ::pread(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
      state.SkipWithError("pread failed");
    }
    if (fd >= 0) ::close(fd);
    benchmark::DoNotOptimize(header.data());
  }
}
BENCHMARK(BM_Ours_BankOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_BankOpen)->Unit(benchmark::kMillisecond);

}  // namespace
