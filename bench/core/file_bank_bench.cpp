// Reading every file of a 200 MiB bank of stored files against memcpy of the same bytes. The
// bank is packed once by the bank writer under /tmp and deleted at exit. BM_BankReadAll times
// the reads through the mounted bank (table loaded, file open), BM_BankOpenAndReadAll adds
// opening the bank and loading its header.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/bank_writer.hpp"
#include "core/files/file_bank.hpp"
#include "core/io/qi_stream.hpp"

namespace {

constexpr int kFiles = 200;
constexpr uint32_t kFileSize = 1u << 20;

// Owns the temporary folder with the bank; removes it at exit.
struct BenchBank {
  std::filesystem::path dir;
  std::string bankPath;  // without extension
  BenchBank() {
    dir = std::filesystem::temp_directory_path() /
          ("file_bank_bench_" + std::to_string(std::hash<std::string>()(
                                    std::to_string(reinterpret_cast<uintptr_t>(this)))));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "src");
    std::vector<char> block(kFileSize);
    uint32_t x = 7;
    for (char& c : block) {
      x = x * 1664525u + 1013904223u;
      c = static_cast<char>(x >> 24);
    }
    for (int i = 0; i < kFiles; i++) {
      std::ofstream out(dir / "src" / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
      block[0] = static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    bankPath = (dir / "bench").string();
    WriteBank((bankPath + ".tbo").c_str(), (dir / "src").string().c_str());
    std::filesystem::remove_all(dir / "src");
  }
  ~BenchBank() { std::filesystem::remove_all(dir); }
};

BenchBank& Bank() {
  static BenchBank bank;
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

void ReadAll(QFBank& bank, std::vector<char>& destination, benchmark::State& state) {
  ReadContext c{&bank, destination.data(), 0};
  bank.ForEachFile(ReadOne, &c);
  if (c.bytes != uint64_t{kFiles} * kFileSize) state.SkipWithError("short read");
  benchmark::DoNotOptimize(destination.data());
}

void BM_BankReadAll(benchmark::State& state) {
  QFBank bank;
  if (!bank.Open(Bank().bankPath.c_str()) || !bank.LoadHeader()) {
    state.SkipWithError("bank did not open");
    return;
  }
  std::vector<char> destination(kFileSize);
  for (auto _ : state) ReadAll(bank, destination, state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_BankReadAll)->Unit(benchmark::kMillisecond);

void BM_BankOpenAndReadAll(benchmark::State& state) {
  std::vector<char> destination(kFileSize);
  for (auto _ : state) {
    QFBank bank;
    if (!bank.Open(Bank().bankPath.c_str())) {
      state.SkipWithError("bank did not open");
      return;
    }
    ReadAll(bank, destination, state);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_BankOpenAndReadAll)->Unit(benchmark::kMillisecond);

// The peer: the same 200 MiB copied file by file from one memory block.
void BM_MemcpyAll(benchmark::State& state) {
  std::vector<char> source(uint64_t{kFiles} * kFileSize, 1);
  std::vector<char> destination(kFileSize);
  for (auto _ : state) {
    for (int i = 0; i < kFiles; i++)
      std::memcpy(destination.data(), source.data() + uint64_t{kFileSize} * i, kFileSize);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFiles * kFileSize);
}
BENCHMARK(BM_MemcpyAll)->Unit(benchmark::kMillisecond);

}  // namespace
