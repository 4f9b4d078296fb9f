// What the run's record costs a run of 1,000 recipients on the real disk: the
// rows of each transaction written and synced before it may leave, a row per
// settled recipient, and the table that replaces them at the end. The floor in
// the same run is the bare system calls of the same shape: one write and one
// fsync per transaction, then one file written, synced and renamed. Wall-clock
// time, since a sync waits on the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/run_record.h"

namespace {

namespace fs = std::filesystem;
using namespace velkor;

constexpr std::size_t kRecipients = 1000;

const fs::path& folder() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("velkor_bench_record_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const std::vector<std::string>& addresses() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> out;
    char line[64];
    for (std::size_t i = 0; i < kRecipients; ++i) {
      std::snprintf(line, sizeof line, "0x%040zx", i + 1);
      out.emplace_back(line);
    }
    return out;
  }();
  return list;
}

const std::string txId = "0x" + std::string(64, 'a');

// The floor: one write and one sync per transaction of rows of the same size,
// then the table written, synced and renamed into place.
void BM_Floor(benchmark::State& state) {
  const auto perTransaction = static_cast<std::size_t>(state.range(0));
  const std::string rows(perTransaction * 120, 'x');
  const std::string table(kRecipients * 120, 'x');
  const fs::path path = folder() / "floor.csv";
  const fs::path temp = folder() / "floor.csv.tmp";
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (std::size_t sent = 0; sent < kRecipients; sent += perTransaction) {
      benchmark::DoNotOptimize(::write(fd, rows.data(), rows.size()));
      ::fsync(fd);
    }
    ::close(fd);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    benchmark::DoNotOptimize(::write(fd, table.data(), table.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
  }
  fs::remove(path);
  state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(kRecipients / perTransaction) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// A whole record: every transaction announced, every recipient settled, then finished.
void BM_RunRecord(benchmark::State& state) {
  const auto perTransaction = static_cast<std::size_t>(state.range(0));
  const std::string recipientFile = (folder() / "recipients.txt").string();
  std::vector<std::size_t> positions;
  for (auto _ : state) {
    auto record = RunRecord::open({.recipientFile = recipientFile, .chainLabel = "EVM", .startTime = "bench"},
                                  addresses(), "0.001");
    if (!record) {
      state.SkipWithError(record.error().message().c_str());
      break;
    }
    for (std::size_t start = 0; start < kRecipients; start += perTransaction) {
      positions.clear();
      for (std::size_t p = start; p < start + perTransaction && p < kRecipients; ++p) positions.push_back(p);
      if (!(*record)->Submitting(positions, txId)) state.SkipWithError("Submitting failed");
      for (const std::size_t p : positions) (*record)->Settled(p, {RecipientOutcome::Paid, txId, ""});
    }
    const RecordFiles files = (*record)->finish();
    if (!files.errors.empty()) state.SkipWithError(files.errors.front().message().c_str());
    fs::remove(files.results);
  }
  state.counters["tx_per_s"] = benchmark::Counter(static_cast<double>(kRecipients / perTransaction) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// 1 recipient per transaction as on EVM, 21 as on Solana, 100 as on Sui and Aptos.
BENCHMARK(BM_Floor)->Arg(1)->Arg(21)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RunRecord)->Arg(1)->Arg(21)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(folder());
  return 0;
}
