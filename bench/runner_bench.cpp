// The send engine's own cost: whole RunBatchSend runs over a 100,000-address
// file with a chain that executes every transaction at once, so that all that
// is measured is the runner and its engine (file load, window, worker threads,
// log and the run's record included), against a floor in the same process: a plain loop of the
// same signatures and submissions over the list in memory. Times are the
// process's CPU time, so a busy machine does not inflate them. Target: at
// least 200,000 addresses per second, so that a real run's time is all network.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "batch/batch_runner.h"
#include "send/address_file.h"

namespace {

namespace fs = std::filesystem;
using namespace velkor;

constexpr int kAddresses = 100'000;

// The recipient file, and so the run's record beside it, in memory where the
// system has a memory-backed folder: the record's syncs to the disk are its own
// figure (run_record_bench), not the runner's.
const fs::path& recipientFile() {
  static const fs::path path = [] {
    std::error_code ec;
    const fs::path dir = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path p = dir / ("velkor_bench_runner_" + std::to_string(::getpid()) + ".txt");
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

// CPU time of the whole process: the engine's worker threads count too.
double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A chain whose every transaction is executed the moment it is submitted,
// named by an id of a usual length.
class InstantChain : public ChainSender {
 public:
  explicit InstantChain(std::size_t perTransaction) : perTransaction_(perTransaction) {}
  PipelineShape Shape() const override {
    PipelineShape shape;
    shape.recipientsPerTransaction = perTransaction_;
    shape.maxInFlight = 16;
    shape.batchLines = perTransaction_ > 1;
    return shape;
  }
  Result<BigInt> Start(const Context&) override { return BigInt(1) << 128; }
  Result<std::unique_ptr<SignedTransaction>> Sign(const Context&, std::span<const std::string>) override {
    auto tx = std::make_unique<SignedTransaction>();
    tx->id = id;
    return tx;
  }
  SubmitOutcome Submit(const Context&, const SignedTransaction&) override {
    return {SubmitState::Final, std::nullopt, TxEvidence{TxState::Paid}};
  }
  Result<std::vector<TxEvidence>> Status(const Context&, std::span<const SignedTransaction* const> txs) override {
    return std::vector<TxEvidence>(txs.size(), TxEvidence{TxState::Paid});
  }
  Result<SendEstimate> Preflight(const Context&, const std::vector<std::string>&) override { return SendEstimate{}; }
  std::string SenderAddress() override { return id; }
  Result<> CheckRecipient(const std::string&) const override { return {}; }
  const std::string id = "0x" + std::string(64, 'a');

 private:
  std::size_t perTransaction_;
};

template <std::size_t PerTransaction>
SenderResult makeInstant(const BatchSendRequest&) {
  return std::make_unique<InstantChain>(PerTransaction);
}

double floorSeconds = 0;  // mean CPU time of one floor pass, set by the first benchmark

// The least any run does: one signature and submission per address of a list already in memory.
void BM_Floor(benchmark::State& state) {
  InstantChain chain(1);
  const Context ctx = Context::background();
  const auto list = loadAddressFile(recipientFile().string());
  double spent = 0;
  for (auto _ : state) {
    const double t0 = cpuSeconds();
    std::size_t bytes = 0;
    for (const auto& to : *list) {
      auto tx = chain.Sign(ctx, std::span(&to, 1));
      bytes += (*tx)->id.size() + static_cast<std::size_t>(chain.Submit(ctx, **tx).state);
    }
    benchmark::DoNotOptimize(bytes);
    spent += cpuSeconds() - t0;
  }
  floorSeconds = spent / static_cast<double>(state.iterations());
  state.SetItemsProcessed(std::int64_t{kAddresses} * state.iterations());
}

// A whole run: addresses per second, and its time in units of the floor.
template <std::size_t PerTransaction>
void BM_RunBatchSend(benchmark::State& state) {
  BatchSendRequest req;
  req.Chain = ChainEVM;
  req.AddressFile = recipientFile().string();
  std::size_t bytes = 0;
  const ProgressFunc progress = [&](const std::string& line) { bytes += line.size(); };
  auto [ctx, cancel] = Context::withCancel(Context::background());  // a live token, as in the app
  double spent = 0;
  for (auto _ : state) {
    RecordFiles files;
    const double t0 = cpuSeconds();
    auto result = RunBatchSend(SendTokens{ctx, ctx}, req, progress, makeInstant<PerTransaction>, &files);
    spent += cpuSeconds() - t0;
    if (!result) state.SkipWithError(result.error().message().c_str());
    for (const std::string& left : {files.results, files.retry}) {
      if (!left.empty()) fs::remove(left);
    }
  }
  cancel();
  benchmark::DoNotOptimize(bytes);
  const double run = spent / static_cast<double>(state.iterations());
  state.SetItemsProcessed(std::int64_t{kAddresses} * state.iterations());
  state.counters["addr_per_s"] = kAddresses / run;  // target >= 200,000
  state.counters["x_floor"] = floorSeconds > 0 ? run / floorSeconds : 0;
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One transaction and one progress line per address, as on EVM.
BENCHMARK(BM_RunBatchSend<1>)->Name("BM_RunBatchSend/single")->Unit(benchmark::kMillisecond)->MinTime(1.0);
// One transaction per hundred addresses, as on Sui and Aptos.
BENCHMARK(BM_RunBatchSend<100>)->Name("BM_RunBatchSend/batch")->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
