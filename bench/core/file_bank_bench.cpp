// Reading the stored files of a bank against memcpy of the same bytes, and opening a bank
// against one pread of its header. Two banks are packed once by the bank writer under /tmp and
// deleted at exit: 200 files of 1 MiB (200 MiB), and 4,000 files of 512 B - 128 KiB. Each bank
// is then read back from the disk once, so that it sits in the system's file cache as a shipped
// bank does (not in the pieces its writer left there).
// - BankRead1M / BankReadSmall: every file read through the mounted bank (header loaded), in
//   the bank's enumeration order; the peer copies the same files, in the same order, out of one
//   memory block that holds the bank's data area (a copy in file order would read the block
//   sequentially while ours jumps from file to file).
// - BankOpen: opening the 200 MiB bank and loading its header; the peer opens the file and
//   reads the header bytes with one pread.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
    ReloadFromDisk();
  }
  // Puts the bank in the system's file cache as a shipped bank gets there: dropped from the
  // cache, then read from the disk once through the bank, file by file. A file just written
  // sits in the cache in the writer's small pieces, which makes every later read of it slower
  // (a 1 MiB pread about 2.5 times, a first touch of a mapped view about 30 times) than a read
  // of a file that the bank's own reader brought in from the disk.
  // Pages of the file in the system's file cache (0 when that cannot be told).
  static size_t ResidentPages(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return 0;
    const size_t length = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return 0;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    PeerVector<unsigned char> flags((length + page - 1) / page);
    size_t resident = 0;
    if (::mincore(view, length, flags.data()) == 0) {
      for (unsigned char f : flags) resident += f & 1;
    }
    ::munmap(view, length);
    return resident;
  }
  void ReloadFromDisk() {
    const std::string file = bankPath + ".tbo";
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return;
    // The drop must take: pages left behind keep the writer's pieces.
    size_t resident = 0;
    for (int attempt = 0; attempt < 5; attempt++) {
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      resident = ResidentPages(fd);
      if (resident == 0) break;
    }
    ::close(fd);
    if (resident > 0) {
      std::fprintf(stderr, "warning: %zu pages of %s stayed in the file cache; bank reads measure them\n",
                   resident, file.c_str());
    }
    QFBank bank;
    if (!bank.Open(bankPath.c_str()) || !bank.LoadHeader()) return;
    PeerVector<char> block(std::max(kSmallMax, kLargeSize));
    ReadContext c{&bank, block.data(), 0};
    bank.ForEachFile(ReadOne, &c);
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

// Where each file's bytes lie in the data area, in the order ForEachFile visits them.
struct FileRange {
  uint64_t at;
  uint32_t size;
};
struct RangeContext {
  PeerVector<FileRange>* ranges;
  int64_t begin;
};
void AddRange(const FileInfo& info, void* context) {
  RangeContext& c = *static_cast<RangeContext*>(context);
  c.ranges->push_back({static_cast<uint64_t>(info.offset - c.begin), info.dataSize});
}

// The same files copied one by one, in the order ours reads them, out of one block of the whole
// data area.
void CopyFiles(BenchBank& source, uint32_t largest, benchmark::State& state) {
  PeerVector<FileRange> ranges;
  {
    QFBank bank;
    int64_t begin = 0, end = 0;
    if (!bank.Open(source.bankPath.c_str()) || !bank.LoadHeader() || !bank.GetDataRange(begin, end)) {
      state.SkipWithError("bank did not open");
      return;
    }
    RangeContext c{&ranges, begin};
    bank.ForEachFile(AddRange, &c);
  }
  PeerVector<char> data(source.totalBytes, 1);
  PeerVector<char> destination(largest);
  uint64_t bytes = 0;
  for (const FileRange& r : ranges) {
    if (r.at + r.size > data.size()) {
      state.SkipWithError("file outside the data area");
      return;
    }
    bytes += r.size;
  }
  if (bytes != source.totalBytes) {
    state.SkipWithError("files missing");
    return;
  }
  for (auto _ : state) {
    for (const FileRange& r : ranges) std::memcpy(destination.data(), data.data() + r.at, r.size);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.totalBytes));
}

void BM_Ours_BankRead1M(benchmark::State& state) { ReadBank(LargeBank(), kLargeSize, state); }
void BM_Peer_BankRead1M(benchmark::State& state) { CopyFiles(LargeBank(), kLargeSize, state); }
void BM_Ours_BankReadSmall(benchmark::State& state) { ReadBank(SmallBank(), kSmallMax, state); }
void BM_Peer_BankReadSmall(benchmark::State& state) { CopyFiles(SmallBank(), kSmallMax, state); }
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
