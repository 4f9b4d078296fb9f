#include "sol_node.h"

#include "support/peer_process.h"

namespace velkor {
namespace {

struct Node {
  testing::PeerProcess peer;
  std::unique_ptr<JsonRpcClient> control;
  explicit Node(int port)
      : peer(testing::PeerProcess::node("sol_peer.mjs", port), port), control(JsonRpcClient::open(peer.url()).value()) {}
};

std::unique_ptr<Node> node;

// Stops the node once every suite has run.
class StopNode : public ::testing::Environment {
 public:
  void TearDown() override { node.reset(); }
};
[[maybe_unused]] ::testing::Environment* const stopNode = ::testing::AddGlobalTestEnvironment(new StopNode);

}  // namespace

void SolNodeTest::SetUpTestSuite() {
  if (!node) node = std::make_unique<Node>(testing::freePort());
}

std::string SolNodeTest::url() { return node->peer.url(); }

nlohmann::json SolNodeTest::call(const std::string& method, const nlohmann::json& params) {
  auto r = node->control->call(Context::background(), method, params);
  EXPECT_TRUE(r.has_value()) << method << ": " << r.error().message();
  return r ? *r : nlohmann::json();
}

}  // namespace velkor
