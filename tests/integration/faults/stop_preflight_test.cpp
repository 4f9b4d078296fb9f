// Stop during a preflight whose node never answers: on every chain the
// preflight, sender construction included, ends soon after the Stop with the
// context's error instead of waiting out a request limit, and nothing keeps
// asking the node afterwards.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "batch/preflight_run.h"
#include "fault_table.h"
#include "sol_keypair.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;

struct HangingChain {
  Chain chain;
  std::string path;  // the endpoint path the chain's client uses
  std::string key;
  std::string recipient;
  std::string coin = {};  // Sui's gas coin
};

void PrintTo(const HangingChain& c, std::ostream* os) { *os << Label(c.chain); }

const HangingChain hangingChains[] = {
    {ChainEVM, "/", std::string(64, '7'), "0x3000000000000000000000000000000000000003"},
    {ChainSol, "/", testing::solKeypairText(), "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T"},
    {ChainSui, "/graphql", std::string(64, '4'), "0x" + std::string(63, '0') + "2", "0x5"},
    {ChainAptos, "/v1", "ed25519-priv-0x" + std::string(64, '5'), "0x" + std::string(63, '0') + "1"},
};

class StopDuringPreflight : public ::testing::TestWithParam<HangingChain> {};

TEST_P(StopDuringPreflight, EndsAtStopOnAHangingNode) {
  const HangingChain& c = GetParam();
  testing::FaultPeer& peer = testing::FaultPeer::shared();
  testing::TempFile file(c.recipient + "\n");
  BatchSendRequest req{.Chain = c.chain, .RPCURL = peer.url(c.path), .PrivateKey = c.key,
                       .AddressFile = file.path(), .Amount = "0.001", .SuiObjectID = c.coin};
  peer.set(testing::hang());

  auto [ctx, stop] = Context::withCancel(Context::background());
  std::jthread stopper([stop = stop] {
    std::this_thread::sleep_for(200ms);
    stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const auto summary = buildPreflightSummary(ctx, req);
  const auto took = std::chrono::steady_clock::now() - start;
  stopper.join();

  ASSERT_FALSE(summary.has_value()) << summary->text;
  EXPECT_EQ(summary.error().kind(), ErrorKind::Cancelled) << summary.error().message();
  EXPECT_TRUE(summary.error().message().ends_with("context canceled")) << summary.error().message();
  EXPECT_LT(took, 3s) << summary.error().message();  // Stop at 200 ms; a wide margin for a busy machine
  EXPECT_FALSE(peer.requests().empty()) << "the preflight never reached the node";

  // Nothing goes on asking the node once the preflight has returned.
  const std::size_t seen = peer.requests().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(peer.requests().size(), seen);
}

INSTANTIATE_TEST_SUITE_P(EveryChain, StopDuringPreflight, ::testing::ValuesIn(hangingChains),
                         [](const auto& info) { return Label(info.param.chain); });

}  // namespace
}  // namespace velkor
