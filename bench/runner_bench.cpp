// The batch runner's own cost: whole RunBatchSend runs over a 100,000-address
// file with senders that return at once, so that all that is measured is the
// runner (file load included), against a floor in the same process: a plain
// loop of the same sends over the list in memory. Times are the thread's CPU
// time, so a busy machine does not inflate them. Target: at
// least 200,000 addresses per second, so that a real run's time is all network.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "send/address_file.h"

namespace {

namespace fs = std::filesystem;
using namespace velkor;

constexpr int kAddresses = 100'000;

const fs::path& recipientFile() {
  static const fs::path path = [] {
    const fs::path p = fs::temp_directory_path() / ("velkor_bench_runner_" + std::to_string(::getpid()) + ".txt");
    std::ofstream out(p, std::ios::binary);
    char line[64];
    for (int i = 0; i < kAddresses; ++i) {
      std::snprintf(line, sizeof line, "0x%040x\n", i + 1);
      out << line;
    }
    return p;
  }();
  return path;
}

double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Answers every send at once with a transaction text of a usual length.
class InstantSender : public TransferSender {
 public:
  Result<std::string> Send(const Context&, const std::string&) override { return tx; }
  const std::string tx = "0x" + std::string(64, 'a');
};

class InstantBatchSender : public InstantSender, public BatchTransferSender {
 public:
  Result<std::string> SendBatch(const Context&, const std::vector<std::string>&) override { return tx; }
};

template <class S>
SenderResult makeInstant(const BatchSendRequest&) {
  return std::make_unique<S>();
}

double floorSeconds = 0;  // mean CPU time of one floor pass, set by the first benchmark

// The least any run does: one send per address of a list already in memory.
void BM_Floor(benchmark::State& state) {
  InstantSender sender;
  const Context ctx = Context::background();
  const auto list = loadAddressFile(recipientFile().string());
  double spent = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    std::size_t bytes = 0;
    for (const auto& to : *list) bytes += sender.Send(ctx, to)->size();
    benchmark::DoNotOptimize(bytes);
    spent += threadSeconds() - t0;
  }
  floorSeconds = spent / static_cast<double>(state.iterations());
  state.SetItemsProcessed(std::int64_t{kAddresses} * state.iterations());
}

// A whole run: addresses per second, and its time in units of the floor.
template <class S>
void BM_RunBatchSend(benchmark::State& state) {
  BatchSendRequest req;
  req.Chain = ChainEVM;
  req.AddressFile = recipientFile().string();
  std::size_t bytes = 0;
  const ProgressFunc progress = [&](const std::string& line) { bytes += line.size(); };
  auto [ctx, cancel] = Context::withCancel(Context::background());  // a live token, as in the app
  double spent = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    auto result = RunBatchSend(ctx, req, progress, makeInstant<S>);
    spent += threadSeconds() - t0;
    if (!result) state.SkipWithError(result.error().message().c_str());
  }
  cancel();
  benchmark::DoNotOptimize(bytes);
  const double run = spent / static_cast<double>(state.iterations());
  state.SetItemsProcessed(std::int64_t{kAddresses} * state.iterations());
  state.counters["addr_per_s"] = kAddresses / run;  // target >= 200,000
  state.counters["x_floor"] = floorSeconds > 0 ? run / floorSeconds : 0;
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One Send and one progress line per address, a token check before each send.
BENCHMARK(BM_RunBatchSend<InstantSender>)->Name("BM_RunBatchSend/single")->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One SendBatch per hundred addresses.
BENCHMARK(BM_RunBatchSend<InstantBatchSender>)->Name("BM_RunBatchSend/batch")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Written, and read once so that the heap has grown, before any timing.
  benchmark::DoNotOptimize(loadAddressFile(recipientFile().string()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(recipientFile());
  return 0;
}
