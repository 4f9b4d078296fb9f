// No stretch of a private key (8 characters or more, in any of its text
// forms) reaches an error text, an output line or the standard error stream,
// whatever shape the key arrives in and whatever the node answers.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "batch/batch_runner.h"
#include "batch/preflight_run.h"
#include "batch/sender_factory.h"
#include "key_texts.h"
#include "net/http_client.h"
#include "senders/aptos/aptos_sender.h"
#include "senders/evm/evm_sender.h"
#include "senders/sol/sol_sender.h"
#include "senders/sui/sui_key.h"
#include "senders/sui/sui_sender.h"
#include "support/peer_process.h"
#include "wallet/key_check.h"
#include "wallet/key_forms.h"

namespace velkor {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int keysPerChain = 12;

// Everything written to file descriptor 2 while it lives.
class StderrCapture {
 public:
  StderrCapture() : path_(fs::temp_directory_path() / ("velkor-stderr-" + std::to_string(::getpid()))) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  fs::path path_;
  int saved_ = -1;
};

// The fault peer, answering each chain under its own path: "/evm", "/sol",
// "/sui" and "/aptos/v1".
class Peer {
 public:
  static Peer& shared() {
    static Peer p;
    return p;
  }
  std::string url(const std::string& path) const { return process_.url(path); }
  void set(const json& fault) {
    auto r = http_.send(Context::background(), {.method = "POST", .url = url("/__fault"), .body = fault.dump()});
    if (!r) throw std::runtime_error(r.error().message());
  }

 private:
  Peer() : process_(testing::PeerProcess::node("fault_peer.mjs", port_), port_) {}
  int port_ = testing::freePort();
  testing::PeerProcess process_;
  HttpClient http_;
};

json rpcError(const std::string& message) { return {{"__error", {{"code", -32000}, {"message", message}}}}; }
json bodyOf(const json& j) { return {{"mode", "body"}, {"body", j.dump()}}; }

// Nodes that let construction and the preflight through and refuse each
// transfer, so that every later step runs and fails. `suiOwner` owns the Sui coin.
json refusingNodes(const std::string& suiOwner) {
  const json ctx = {{"slot", 1}};
  json routes;
  routes["POST /evm"] = {{"mode", "rpc"},
                         {"replies",
                          {{"eth_chainId", "0x1"},
                           {"eth_getTransactionCount", "0x0"},
                           {"eth_gasPrice", "0x1"},
                           {"eth_getBalance", "0xffffffffffffffffffff"},
                           {"eth_sendRawTransaction", rpcError("insufficient funds for gas * price + value")}}}};
  routes["POST /sol"] = {
      {"mode", "rpc"},
      {"replies",
       {{"getLatestBlockhash",
         {{"context", ctx}, {"value", {{"blockhash", std::string(32, '1')}, {"lastValidBlockHeight", 150}}}}},
        {"getBalance", {{"context", ctx}, {"value", 5000000000000ull}}},
        {"getFeeForMessage", {{"context", ctx}, {"value", 5000}}},
        {"sendTransaction", rpcError("Transaction simulation failed: Attempt to debit an account but found no "
                                     "record of a prior credit.")}}}};
  json ops;
  ops["SuiBalance"] = bodyOf({{"data", {{"address", {{"balance", {{"totalBalance", "5000000000000"}}}}}}}});
  const std::string two = "0x" + std::string(63, '0') + "2";
  ops["SuiGasInputs"] = bodyOf(
      {{"data",
        {{"object",
          {{"address", "0x5"},
           {"version", 7},
           {"digest", "11111111111111111111111111111111"},
           {"owner", {{"__typename", "AddressOwner"}, {"address", {{"address", suiOwner}}}}},
           {"asMoveObject",
            {{"contents",
              {{"type", {{"repr", two + "::coin::Coin<" + two + "::sui::SUI>"}}}, {"json", {{"balance", "5000000000000"}}}}}}}}},
         {"epoch", {{"referenceGasPrice", "1000"}}}}}});
  ops["SuiSimulate"] = bodyOf(
      {{"data",
        {{"simulateTransaction",
          {{"effects",
            {{"digest", "1"},
             {"status", "SUCCESS"},
             {"gasEffects", {{"gasSummary", {{"computationCost", 1000000}, {"storageCost", 1976000}, {"storageRebate", 0}}}}}}}}}}}});
  json notFound;
  notFound["errors"] = json::array({{{"message", "object not found"}}});
  routes["POST /sui"] = {{"mode", "graphql"}, {"ops", ops}, {"default", bodyOf(notFound)}};
  routes["GET /aptos/v1$"] = bodyOf({{"chain_id", 4}, {"ledger_timestamp", "1700000000000000"}});
  routes["GET /aptos/v1/accounts/"] = bodyOf({{"sequence_number", "0"}});
  routes["POST /aptos/v1/view"] = bodyOf(json::array({"5000000000000"}));
  routes["POST /aptos/v1/transactions/simulate"] =
      bodyOf(json::array({{{"gas_used", "10"}, {"gas_unit_price", "100"}, {"max_gas_amount", "2000"}, {"success", true}}}));
  routes["POST /aptos/v1/transactions$"] = {
      {"mode", "status"}, {"status", 400}, {"body", R"({"message":"INSUFFICIENT_BALANCE_FOR_TRANSACTION_FEE"})"}};
  return {{"mode", "route"}, {"routes", routes}, {"default", {{"mode", "status"}, {"status", 404}, {"body", ""}}}};
}

const char* pathOf(Chain c) {
  switch (c) {
    case ChainEVM: return "/evm";
    case ChainSol: return "/sol";
    case ChainSui: return "/sui";
    default: return "/aptos/v1";  // the Aptos endpoint ends in /v1
  }
}

std::string recipientOf(Chain c) {
  switch (c) {
    case ChainEVM: return "0x3000000000000000000000000000000000000003";
    case ChainSol: return "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";
    case ChainSui: return "0x" + std::string(63, '0') + "2";
    default: return "0x" + std::string(63, '0') + "1";
  }
}

// Every text the program would show for one key text and endpoint.
class Shown {
 public:
  void add(const std::string& what, const std::string& text) { texts_.push_back({what, text}); }
  void add(const std::string& what, const Error& e) { add(what, e.message()); }
  template <class T>
  void addResult(const std::string& what, const Result<T>& r) {
    if (!r) add(what, r.error());
  }
  void expectNoStretchOf(const testing::RandomKey& key) const {
    for (const auto& [what, text] : texts_) {
      const std::string piece = testing::leakedStretch(text, key.secrets);
      EXPECT_TRUE(piece.empty()) << Label(key.chain) << " key shown in " << what << " (stretch \"" << piece
                                 << "\")";
    }
  }
  std::size_t size() const { return texts_.size(); }
  // How many texts of kind `what` contain `part`.
  std::size_t count(const std::string& what, const std::string& part) const {
    return std::ranges::count_if(texts_, [&](const auto& t) { return t.first == what && t.second.contains(part); });
  }

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
};

// The sender's own calls when the factory made one.
void exercise(Shown& shown, ChainSender& sender, Chain chain) {
  auto [ctx, release] = Context::withTimeout(Context::background(), std::chrono::seconds(5));
  shown.addResult("Preflight", sender.Preflight(ctx, {recipientOf(chain)}));
  shown.add("SenderAddress", sender.SenderAddress());
  shown.addResult("Start", sender.Start(ctx));
  const std::vector<std::string> one{recipientOf(chain)};
  auto tx = sender.Sign(ctx, one);
  shown.addResult("Sign", tx);
  if (tx) {
    shown.add("transaction id", (*tx)->id);
    const SubmitOutcome out = sender.Submit(ctx, **tx);
    if (out.error) shown.add("Submit", *out.error);
    if (out.evidence && out.evidence->reason) shown.add("Submit", *out.evidence->reason);
    const SignedTransaction* txs[] = {tx->get()};
    shown.addResult("Status", sender.Status(ctx, txs));
  }
  release();
}

// The chain's constructor called directly, with the text untrimmed.
void construct(Shown& shown, Chain chain, const std::string& url, const std::string& key) {
  switch (chain) {
    case ChainEVM: shown.addResult("NewEVMTransferSender", NewEVMTransferSender(url, key, BigInt(1))); break;
    case ChainSol: shown.addResult("NewSolSender", NewSolSender(url, key, 1)); break;
    case ChainSui: shown.addResult("NewSuiSender", NewSuiSender(url, key, "0x5", 1)); break;
    default: shown.addResult("NewAptosTransferSender", NewAptosTransferSender(url, key, 1)); break;
  }
}

BatchSendRequest request(Chain chain, const std::string& url, const std::string& key, const fs::path& file) {
  return {.Chain = chain, .RPCURL = url, .PrivateKey = key, .AddressFile = file.string(), .Amount = "0.001",
          .SuiObjectID = "0x5"};
}

// The offline key check on every chain, the factory and the sender's calls,
// and for `full` also the preflight text and a whole run's progress lines.
void showEverything(Shown& shown, Chain chain, const std::string& url, const std::string& key, const fs::path& file,
                    bool full) {
  for (const ChainFacts& row : kChainTable) {
    shown.add("key check", keyCheckText(row.chain, key, ""));
    shown.add("key check with address", keyCheckText(row.chain, key, recipientOf(row.chain)));
  }
  construct(shown, chain, url, key);
  auto sender = CreateTransferSender(request(chain, url, key, file));
  if (!sender) {
    shown.add("CreateTransferSender", sender.error());
  } else {
    exercise(shown, **sender, chain);
  }
  if (!full) return;
  auto summary = buildPreflightSummary(Context::background(), request(chain, url, key, file));
  shown.add("preflight summary", summary ? summary->text : summary.error().message());
  auto [ctx, release] = Context::withTimeout(Context::background(), std::chrono::seconds(10));
  RecordFiles files;
  auto run = RunBatchSend(SendTokens{ctx, ctx}, request(chain, url, key, file),
                          [&](const std::string& line) { shown.add("progress line", line); }, newTransferSender, &files);
  release();
  shown.addResult("RunBatchSend", run);
  // The run's record, read and removed: the next run starts with none.
  for (const std::string& left : {files.results, files.retry}) {
    if (left.empty()) continue;
    std::ifstream in(left, std::ios::binary);
    shown.add("result file", std::string(std::istreambuf_iterator<char>(in), {}));
    fs::remove(left);
  }
}

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("velkor-secrets-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path recipients(Chain chain) {
    const fs::path p = dir_ / (std::string(Label(chain)) + ".txt");
    std::ofstream(p) << recipientOf(chain) << "\n";
    return p;
  }

  fs::path dir_;
};

TEST_F(Secrets, NoStretchOfAKeyIsEverShown) {
  Peer& peer = Peer::shared();
  const std::string refused = "http://127.0.0.1:" + std::to_string(testing::freePort());
  std::size_t checked = 0;
  for (Chain chain : {ChainEVM, ChainSol, ChainSui, ChainAptos}) {
    SCOPED_TRACE(Label(chain));
    const fs::path file = recipients(chain);
    for (int k = 0; k < keysPerChain; ++k) {
      const testing::RandomKey key = testing::randomKey(chain);
      const auto suiSeed = parseSuiPrivateSeed(key.texts.front());
      const std::string suiOwner = chain == ChainSui && suiSeed ? suiAddressFromSeed(suiSeed->value()) : "";
      Shown shown;
      {
        StderrCapture err;
        for (const auto& text : key.texts) {
          // Well-formed keys against nodes that fail each step in turn.
          for (const json& fault : {refusingNodes(suiOwner), json{{"mode", "status"}, {"status", 500}, {"body", "down"}},
                                    json{{"mode", "body"}, {"body", "<html>"}}}) {
            peer.set(fault);
            showEverything(shown, chain, peer.url(pathOf(chain)), text, file, true);
          }
          showEverything(shown, chain, refused + pathOf(chain), text, file, false);
          showEverything(shown, chain, "htp:/bad url", text, file, false);
          // Damaged keys: parsers give the kind of fault only.
          for (const auto& bad : testing::corruptions(text, static_cast<unsigned>(k * 131 + checked))) {
            showEverything(shown, chain, refused + pathOf(chain), bad, file, false);
          }
        }
        shown.add("stderr", err.text());
      }
      shown.expectNoStretchOf(key);
      // The nodes let every step run: summaries and progress lines were made too.
      EXPECT_GT(shown.count("preflight summary", "余额充足: 是"), 0u);
      EXPECT_GT(shown.count("progress line", ""), 0u);
      EXPECT_GT(shown.count("result file", "序号,地址,数量,结果,交易ID,原因"), 0u);
      checked += shown.size();
    }
  }
  std::cout << "[secrets] texts checked: " << checked << "\n";
  EXPECT_GT(checked, 10000u);
}

// The search itself: a stretch is found in any letter case for hex and
// Bech32, exactly for Base58, and shorter pieces do not count.
TEST(SecretSearch, FindsStretchesOfEightOrMore) {
  const testing::RandomKey evm = testing::randomKey(ChainEVM);
  const std::string hex = evm.secrets[0].text;
  std::string upper = hex.substr(20, 8);
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(testing::leakedStretch("reason: " + upper + " here", evm.secrets), hex.substr(20, 8));
  EXPECT_EQ(testing::leakedStretch("reason: " + hex.substr(3, 7) + " here", evm.secrets), "");

  const testing::RandomKey sol = testing::randomKey(ChainSol);
  const std::string b58 = sol.secrets[0].text;
  EXPECT_EQ(testing::leakedStretch(b58.substr(30, 9), sol.secrets), b58.substr(30, 8));
  std::string swapped = b58.substr(30, 8);
  for (char& c : swapped) c = std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c);
  if (swapped != b58.substr(30, 8)) {
    EXPECT_EQ(testing::leakedStretch(swapped, {sol.secrets[0]}), "");
  }
}

}  // namespace
}  // namespace velkor
