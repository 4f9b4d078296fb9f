// Loading a 1,000,000-line recipient file, against a plain read of the same
// file in the same run, and its peak memory against the file's size. A second
// floor reads the file and looks at every byte once (counts line feeds): a
// plain read never brings the bytes into the program's own reach, and on some
// machines that first touch is a large part of any parser's cost.
// Both the read and the load are taken twice: with the file in the page cache
// (a copy from memory) and with it dropped from the cache first, so that the
// bytes come from the disk, as they do when the user picks a file the system
// has not just read.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "send/address_file.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 1'000'000;

// EVM-style addresses, one or two per line, with exact repeats, repeats in
// another letter case, comment tokens and a mix of LF and CRLF.
const fs::path& recipientFile() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / ("velkor_bench_recipients_" + std::to_string(::getpid()) + ".txt");
    std::mt19937_64 rng(42);
    std::vector<std::string> written;
    written.reserve(kLines);
    auto fresh = [&] {
      static constexpr char hex[] = "0123456789abcdef";
      std::string a = "0x";
      for (int i = 0; i < 40; ++i) a.push_back(hex[rng() % 16]);
      written.push_back(a);
      return a;
    };
    auto earlier = [&] { return written.empty() ? fresh() : written[rng() % written.size()]; };
    std::string text;
    text.reserve(std::size_t{kLines} * 48);
    for (int line = 0; line < kLines; ++line) {
      const unsigned roll = rng() % 100;
      if (roll < 5) {
        text += "#batch-" + std::to_string(line);
      } else if (roll < 15) {
        text += earlier();
      } else if (roll < 17) {
        std::string a = earlier();
        for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        text += a;
      } else if (roll < 25) {
        text += fresh() + ", " + fresh();
      } else if (roll < 28) {
        text += fresh() + " #memo";
      } else {
        text += fresh();
      }
      text += (roll % 5 == 0) ? "\r\n" : "\n";
    }
    std::ofstream(p, std::ios::binary) << text;
    // Written back now, so that dropping it from the page cache later works.
    const int fd = ::open(p.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    return p;
  }();
  return path;
}

std::string plainRead(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  std::string data;
  const std::size_t size = fs::file_size(p);
  data.resize_and_overwrite(size, [&](char* buf, std::size_t n) { return std::fread(buf, 1, n, f); });
  std::fclose(f);
  return data;
}

// Drops the file's pages from the page cache, so the next read goes to disk.
void dropFromPageCache(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field)) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Mean times of the floors, set by the benchmarks that run first.
double readFloorSeconds = 0;
double scanFloorSeconds = 0;
double diskReadFloorSeconds = 0;

// Mean time of `body`; `before` runs ahead of each call, outside the timing.
template <class Body, class Before = void (*)()>
double meanSeconds(benchmark::State& state, Body body, Before before = [] {}) {
  Clock::duration spent{};
  for (auto _ : state) {
    before();
    const auto t0 = Clock::now();
    body();
    spent += Clock::now() - t0;
  }
  return std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
}

void BM_PlainRead(benchmark::State& state) {
  const fs::path& p = recipientFile();
  readFloorSeconds = meanSeconds(state, [&] {
    std::string data = plainRead(p);
    benchmark::DoNotOptimize(data.data());
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(p)) * state.iterations());
}

void BM_ReadAndCountLines(benchmark::State& state) {
  const fs::path& p = recipientFile();
  scanFloorSeconds = meanSeconds(state, [&] {
    const std::string data = plainRead(p);
    benchmark::DoNotOptimize(std::count(data.begin(), data.end(), '\n'));
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(p)) * state.iterations());
}

void BM_PlainReadFromDisk(benchmark::State& state) {
  const fs::path& p = recipientFile();
  diskReadFloorSeconds = meanSeconds(
      state,
      [&] {
        std::string data = plainRead(p);
        benchmark::DoNotOptimize(data.data());
      },
      [&] { dropFromPageCache(p); });
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(p)) * state.iterations());
}

void BM_LoadAddressFile(benchmark::State& state) {
  const fs::path& p = recipientFile();
  const auto size = static_cast<std::int64_t>(fs::file_size(p));

  // Peak resident memory of one load: release the heap's free pages, reset
  // the high-water mark, load, and compare the mark with where it started.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = statusKiB("VmRSS:");
  std::size_t addresses = 0;
  {
    auto list = velkor::loadAddressFile(p.string());
    if (!list) {
      state.SkipWithError(list.error().message().c_str());
      return;
    }
    addresses = list->size();
  }
  const long peak = statusKiB("VmHWM:");

  const double seconds = meanSeconds(state, [&] {
    auto list = velkor::loadAddressFile(p.string());
    benchmark::DoNotOptimize(list);
  });
  state.SetBytesProcessed(size * state.iterations());
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["addresses"] = static_cast<double>(addresses);
  state.counters["vs_read"] = readFloorSeconds / seconds;  // target >= 0.25
  state.counters["vs_read_scan"] = scanFloorSeconds / seconds;
  state.counters["peak_x_file"] = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(size);  // < 4
}

void BM_LoadAddressFileFromDisk(benchmark::State& state) {
  const fs::path& p = recipientFile();
  const double seconds = meanSeconds(
      state,
      [&] {
        auto list = velkor::loadAddressFile(p.string());
        benchmark::DoNotOptimize(list);
      },
      [&] { dropFromPageCache(p); });
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(p)) * state.iterations());
  state.counters["vs_disk_read"] = diskReadFloorSeconds / seconds;  // target >= 0.25
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainReadFromDisk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAddressFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoadAddressFileFromDisk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(recipientFile());
  return 0;
}
