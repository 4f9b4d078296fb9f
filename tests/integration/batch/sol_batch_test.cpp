// Batch runs and preflights through the real Solana sender and the send
// engine against the LiteSVM node (tests/peers/sol_peer.mjs), directly or
// behind the fault peer (a rationed endpoint, lost answers). Every test reads
// the ledger back: each recipient paid at most once, and exactly as the log
// says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "integration/batch/batch_run.h"
#include "net/json_rpc.h"
#include "send/send_errors.h"
#include "support/fault_peer.h"
#include "support/peer_process.h"
#include "support/sol_accounts.h"
#include "unit/batch/temp_file.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::oneAddressPerLine;
using testing::SolKey;
using testing::solKey;
using testing::solRecipients;
using testing::TempFile;

constexpr std::uint64_t sol = 1'000'000'000;  // lamports
constexpr std::uint64_t fee = 5000;           // one signature, one transaction
constexpr std::uint64_t rentExempt = 890880;  // a 0-byte account

// What the log says of one recipient: its lines ("[i/N] …"), at most one.
struct Reported {
  int lines = 0;
  std::string text;  // the line after "[i/N] "
  bool paid() const { return text.starts_with("成功 "); }
  bool failed() const { return text.starts_with("失败 "); }
};

std::vector<Reported> reports(const std::vector<std::string>& lines, std::size_t total) {
  std::vector<Reported> out(total);
  for (std::size_t i = 0; i < total; ++i) {
    const std::string tag = "[" + std::to_string(i + 1) + "/" + std::to_string(total) + "] ";
    for (const auto& l : lines) {
      if (!l.starts_with(tag)) continue;
      ++out[i].lines;
      out[i].text = l.substr(tag.size());
    }
  }
  return out;
}

std::size_t sendsIn(const json& requests) {
  return static_cast<std::size_t>(std::ranges::count_if(requests, [](const json& r) {
    const json body = r.contains("body") ? json::parse(r["body"].get<std::string>(), nullptr, false) : r;
    return body.is_object() && body.value("method", "") == "sendTransaction";
  }));
}

class SolBatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const int port = testing::freePort();
    node = new testing::PeerProcess(testing::PeerProcess::node("sol_peer.mjs", port), port);
    rpc = JsonRpcClient::open(node->url()).value().release();
  }
  static void TearDownTestSuite() {
    delete rpc;
    delete node;
  }
  void SetUp() override { nodeRequests(); }
  void TearDown() override { call("test_fault", {"sendTransaction", nullptr}); }

  static json call(const std::string& method, const json& params) {
    auto r = rpc->call(Context::background(), method, params);
    EXPECT_TRUE(r.has_value()) << method << ": " << r.error().message();
    return r ? *r : json();
  }
  static void airdrop(const std::string& address, const BigInt& lamports) {
    call("test_airdrop", {address, lamports.str()});
  }
  static std::optional<std::uint64_t> balanceOf(const std::string& address) {
    const json v = call("test_getBalance", {address});
    if (v.is_null()) return std::nullopt;
    return v.get<std::uint64_t>();
  }
  // The requests the node took since the last look.
  static json nodeRequests() { return call("test_requests", json::array()); }

  static BatchSendRequest request(const SolKey& key, const std::string& file, const std::string& amount,
                                  const std::string& url = node->url()) {
    BatchSendRequest req;
    req.Chain = ChainSol;
    req.RPCURL = url;
    req.PrivateKey = key.text;
    req.AddressFile = file;
    req.Amount = amount;
    return req;
  }

  // Each recipient has at most one line; one reported paid holds `base` plus
  // `amount`, any other holds `base` (nothing: no account). Returns the reports.
  static std::vector<Reported> expectLedgerAsLogged(const testing::RunOutcome& run, const std::vector<std::string>& to,
                                                    std::uint64_t amount,
                                                    const std::map<std::string, std::uint64_t>& base = {}) {
    const auto reported = reports(run.lines, to.size());
    for (std::size_t i = 0; i < to.size(); ++i) {
      SCOPED_TRACE(to[i]);
      EXPECT_LE(reported[i].lines, 1);
      const auto before = base.contains(to[i]) ? std::optional<std::uint64_t>(base.at(to[i])) : std::nullopt;
      const auto expected = reported[i].paid() ? std::optional<std::uint64_t>(before.value_or(0) + amount) : before;
      EXPECT_EQ(balanceOf(to[i]), expected)
          << reported[i].text;
    }
    return reported;
  }

  // A run that completed paying each of `to` once, in `transactions`
  // transactions (each reaching the node once) from `funds`.
  static void expectAllPaid(const testing::RunOutcome& run, const std::vector<std::string>& to, std::uint64_t amount,
                            const SolKey& from, std::uint64_t funds, std::size_t transactions) {
    testing::expectCompleted(run, "Sol", static_cast<int>(to.size()));
    for (const auto& r : expectLedgerAsLogged(run, to, amount)) EXPECT_TRUE(r.paid()) << r.text;
    EXPECT_EQ(sendsIn(nodeRequests()), transactions);
    EXPECT_EQ(balanceOf(from.address), funds - to.size() * amount - transactions * fee);
  }

  // A sender funded with `funds` lamports (0: no account) and `count` fresh
  // recipients, written to a file; all of their own for every `tag`.
  struct Party {
    SolKey from;
    std::vector<std::string> to;
    TempFile file;
    Party(std::uint8_t tag, std::uint64_t funds, int count)
        : from(solKey(tag)), to(solRecipients(tag, count)), file(oneAddressPerLine(to)) {
      if (funds > 0) airdrop(from.address, funds);
    }
  };

  static inline testing::PeerProcess* node = nullptr;
  static inline JsonRpcClient* rpc = nullptr;
};

TEST_F(SolBatch, TwoHundredFiftyAddressesArePaidOnceEachTwentyATransaction) {
  const Party p(0x11, 10 * sol, 250);
  const auto& [from, to, file] = p;

  const auto run = testing::runBatch(request(from, file.path(), "0.001"));
  // 250 recipients in batches of 100: 5 + 5 + 3 transactions, one fee each.
  expectAllPaid(run, to, sol / 1000, from, 10 * sol, 13);
  std::set<std::string> ids;
  for (const auto& r : reports(run.lines, to.size())) ids.insert(r.text.substr(r.text.rfind("：")));
  EXPECT_EQ(ids.size(), 13u);
}

TEST_F(SolBatch, PreflightShowsTheCostAndBlocksOneLamportShort) {
  const Party p(0x12, 3 * sol, 250);
  const auto& [from, to, file] = p;
  const auto req = request(from, file.path(), "0.002");

  auto summary = buildPreflightSummary(Context::background(), req);
  ASSERT_TRUE(summary.has_value()) << summary.error().message();
  testing::expectPreflightText(summary->text, {.label = "Sol",
                                               .count = 250,
                                               .address = from.address,
                                               .balance = 3 * sol,
                                               .transfer = sol / 2,
                                               .decimals = 9,
                                               .endpoint = testing::nodeOf(node->url())});
  // 250 recipients in batches of 100: 5 + 5 + 3 transactions, one fee each.
  EXPECT_NE(summary->text.find("预估手续费: 0.000065"), std::string::npos) << summary->text;

  // Each balance on an account of its own, funded with exactly that much.
  std::uint8_t nextKey = 0x20;
  testing::expectBlockedOneUnitShort(
      req,
      [&](const BigInt& lamports, BatchSendRequest& r) {
        const SolKey key = solKey(nextKey++);
        airdrop(key.address, lamports);
        r.PrivateKey = key.text;
      },
      9);
  for (const auto& address : to) EXPECT_EQ(balanceOf(address), std::nullopt) << "nothing is sent";
}

// A sender that cannot cover the next transaction ends the run there, with
// the fatal line, before it is signed: one that runs dry after two
// transactions, and one that was never credited. Nothing is sent after.
TEST_F(SolBatch, ASenderThatCannotPayStopsAtTheFirstTransactionItCannotCover) {
  const std::string fatal = "Sol 余额不足，无法继续发送";
  const struct {
    std::string name;
    std::uint8_t key;
    std::uint64_t funds;  // 0: no account
    int paid;
  } cases[] = {
      // Two transactions of twenty transfers of 0.01 SOL and their fees, then
      // 0.005 SOL left, rent-exempt but short of a third.
      {"runs dry", 0x13, 2 * (20 * (sol / 100) + fee) + sol / 200, 40},
      {"never credited", 0x14, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Party p(c.key, c.funds, 60);
    const auto& [from, to, file] = p;

    const auto run = testing::runBatch(request(from, file.path(), "0.01"));
    ASSERT_FALSE(run.result.has_value());
    EXPECT_TRUE(isFatalSendError(run.result.error()));
    EXPECT_EQ(run.result.error().message(), fatal);
    EXPECT_EQ(run.lines.back(), "检测到致命错误，已停止后续发送。成功 " + std::to_string(c.paid) + "，失败 20");
    const auto reported = expectLedgerAsLogged(run, to, sol / 100);
    for (int i = 0; i < 60; ++i) {
      if (i < c.paid) {
        EXPECT_TRUE(reported[i].paid()) << i;
      } else if (i < c.paid + 20) {
        EXPECT_EQ(reported[i].text, "失败 " + to[i] + "：" + fatal) << i;
      } else {
        EXPECT_EQ(reported[i].lines, 0) << i << " was never sent";
      }
    }
    EXPECT_EQ(balanceOf(from.address), c.funds == 0 ? std::nullopt
                                                    : std::optional<std::uint64_t>(c.funds - c.paid * (sol / 100) -
                                                                                   c.paid / 20 * fee));
  }
}

// A new account that the amount would leave below the rent-exempt minimum
// fails alone: the node's preflight names it, nothing of its transaction was
// sent or charged, and the other nineteen go out in a transaction of their own.
TEST_F(SolBatch, ARecipientBelowTheRentExemptMinimumFailsAlone) {
  const Party p(0x16, sol, 60);
  const auto& [from, to, file] = p;
  std::map<std::string, std::uint64_t> base;
  for (std::size_t i = 0; i < to.size(); ++i) {
    if (i == 29) continue;  // the one new account
    airdrop(to[i], rentExempt);
    base[to[i]] = rentExempt;
  }

  const std::uint64_t amount = rentExempt / 2;
  const auto run = testing::runBatch(request(from, file.path(), "0.00044544"));
  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  EXPECT_EQ(run.lines.back(), "发送完成：成功 59，失败 1");
  const auto reported = expectLedgerAsLogged(run, to, amount, base);
  EXPECT_TRUE(reported[29].text.starts_with("失败 " + to[29] +
                                            "：Sol 交易发送失败: Transaction simulation failed: Transaction results in "
                                            "an account (10) with insufficient funds for rent"))
      << reported[29].text;
  EXPECT_EQ(balanceOf(to[29]), std::nullopt);
  // Three transactions landed (20, 19 and 20 transfers); the refused one cost nothing.
  EXPECT_EQ(sendsIn(nodeRequests()), 4u);
  EXPECT_EQ(balanceOf(from.address), sol - 59 * amount - 3 * fee);
}

// Every answer to sendTransaction is lost after the node took the bytes: the
// signatures settle each transaction, nothing is sent twice.
TEST_F(SolBatch, LostAnswersAreSettledByTheSignatures) {
  const Party p(0x17, sol, 45);
  const auto& [from, to, file] = p;
  testing::FaultPeer proxy;
  proxy.forward(node->url(), {.after = {{"sendTransaction", testing::drop()}}});

  const auto run = testing::runBatch(request(from, file.path(), "0.001", proxy.url("/")));
  expectAllPaid(run, to, sol / 1000, from, sol, 3);
}

// Transactions the node answered for but that never land are sent again
// with their identical bytes only, until their blockhash has provably
// expired: then they fail, and nothing was spent.
TEST_F(SolBatch, TransactionsWhoseBlockhashExpiresBeforeTheyLandFail) {
  const Party p(0x18, sol, 25);
  const auto& [from, to, file] = p;
  call("test_fault", {"sendTransaction", "drop"});

  json sends = json::array();
  std::jthread expire([&](std::stop_token stop) {
    // Once each of the two transactions went out again, the blocks pass.
    while (!stop.stop_requested() && sendsIn(sends) < 4) {
      for (const auto& r : nodeRequests()) sends.push_back(r);
      std::this_thread::sleep_for(50ms);
    }
    call("test_advanceBlocks", {151});
  });
  const auto run = testing::runBatch(request(from, file.path(), "0.001"));
  expire.request_stop();
  expire.join();
  for (const auto& r : nodeRequests()) sends.push_back(r);

  ASSERT_TRUE(run.result.has_value()) << run.result.error().message();
  EXPECT_EQ(run.lines.back(), "发送完成：成功 0，失败 25");
  const auto reported = expectLedgerAsLogged(run, to, sol / 1000);
  for (const auto& r : reported) {
    EXPECT_NE(r.text.find("：Sol 交易已过期：区块高度 "), std::string::npos) << r.text;
  }
  std::map<std::string, int> wires;
  for (const auto& r : sends) {
    if (r["method"] == "sendTransaction") ++wires[r["params"][0].get<std::string>()];
  }
  EXPECT_EQ(wires.size(), 2u) << "never signed anew";
  for (const auto& [wire, times] : wires) EXPECT_GE(times, 2);
  EXPECT_EQ(balanceOf(from.address), sol);
}

// Behind an endpoint that admits one sendTransaction a second and two status
// looks, and answers the rest HTTP 429 with Retry-After (the public
// endpoint's rationing, tighter): every recipient is paid, none fails, and
// each transaction reached the node once.
TEST_F(SolBatch, ARationedEndpointIsWaitedOut) {
  const Party p(0x19, sol, 60);
  const auto& [from, to, file] = p;
  testing::FaultPeer proxy;
  proxy.forward(node->url(),
                {.delayMs = 50,
                 .rateLimit = {{"sendTransaction", {{"count", 1}, {"windowMs", 1000}, {"retryAfterSeconds", 1}}},
                               {"getSignatureStatuses", {{"count", 2}, {"windowMs", 1000}, {"retryAfterSeconds", 1}}}}});

  const auto run = testing::runBatch(request(from, file.path(), "0.001", proxy.url("/")));
  expectAllPaid(run, to, sol / 1000, from, sol, 3);
  EXPECT_GT(sendsIn(proxy.requests()), 3u) << "some submissions were turned away and sent again";
}

// Stop pressed while the rationed endpoint holds submissions back: nothing
// new is signed, what was handed to the endpoint is settled from the chain
// (sent again with identical bytes where it was turned away), and every
// recipient is reported once at most, exactly as the ledger shows.
TEST_F(SolBatch, StopSettlesWhatWentOutAndSignsNothingNew) {
  const Party p(0x1a, 2 * sol, 1000);
  const auto& [from, to, file] = p;
  testing::FaultPeer proxy;
  proxy.forward(node->url(),
                {.rateLimit = {{"sendTransaction", {{"count", 4}, {"windowMs", 1000}, {"retryAfterSeconds", 1}}}}});

  auto [abandon, abandonNow] = Context::withCancel(Context::background());
  auto [stop, stopNow] = Context::withCancel(abandon);
  std::vector<std::string> lines;
  std::jthread presser([stopNow = stopNow] {
    std::this_thread::sleep_for(1500ms);
    stopNow();
  });
  const auto result = RunBatchSend(SendTokens{stop, abandon}, request(from, file.path(), "0.001", proxy.url("/")),
                                   [&](const std::string& l) { lines.push_back(l); }, CreateTransferSender);
  presser.join();
  abandonNow();

  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().isCancellation()) << result.error().message();
  const testing::RunOutcome run{.result = result, .lines = lines};
  const auto reported = expectLedgerAsLogged(run, to, sol / 1000);
  int paid = 0;
  for (const auto& r : reported) {
    paid += r.paid() ? 1 : 0;
    EXPECT_TRUE(r.lines == 0 || r.paid() || r.failed()) << r.text;
  }
  EXPECT_GE(paid, 20);
  EXPECT_LT(paid, 1000) << "Stop came before the end";
  EXPECT_EQ(lines.back(), "批量发送已收到停止信号，正在结束当前任务。");
  EXPECT_EQ(balanceOf(from.address), 2 * sol - paid * (sol / 1000) - paid / 20 * fee);
}

}  // namespace
}  // namespace velkor
