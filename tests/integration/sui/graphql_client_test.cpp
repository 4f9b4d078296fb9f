#include "net/graphql_client.h"

#include <string>

#include <gtest/gtest.h>

#include "support/fault_peer.h"
#include "sui_peer.h"

namespace velkor {
namespace {

using nlohmann::json;
using testing::FaultPeer;
using testing::SuiPeer;

std::unique_ptr<GraphQLClient> client(const std::string& url) {
  auto c = GraphQLClient::open(url);
  EXPECT_TRUE(c.has_value());
  return c ? std::move(*c) : nullptr;
}

TEST(GraphQLClient, PostsQueryAndVariablesAndReturnsTheData) {
  auto& peer = FaultPeer::shared();
  peer.set(testing::status(200, R"({"data":{"epoch":{"referenceGasPrice":"750"}}})"));
  auto data = client(peer.url("/graphql"))->query(Context::background(), "query Q($a: Int) { epoch { referenceGasPrice } }",
                                        json{{"a", 5}});
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ((*data)["epoch"]["referenceGasPrice"], "750");

  const json seen = peer.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "POST");
  EXPECT_EQ(json::parse(seen[0]["body"].get<std::string>()),
            (json{{"query", "query Q($a: Int) { epoch { referenceGasPrice } }"}, {"variables", {{"a", 5}}}}));
}

// A refusal of the request as given is a plain error; a reply that leaves
// open whether a mutation ran is marked NoReply, so a sender looks it up
// instead of taking it as refused.
TEST(GraphQLClient, TurnsErrorsAndBrokenRepliesIntoErrors) {
  auto& peer = FaultPeer::shared();
  const struct {
    std::string name;
    int status;
    std::string body;
    std::string message;  // empty: only checks that it fails
    ErrorKind kind;
  } cases[] = {
      {"errors array, messages unchanged", 200,
       R"({"data":null,"errors":[{"message":"Invalid argument: first","extensions":{"code":"BAD_USER_INPUT"}},{"message":"second"}]})",
       "Invalid argument: first; second", ErrorKind::Plain},
      {"errors beside partial data", 200, R"({"data":{"epoch":null},"errors":[{"message":"Request timed out"}]})",
       "Request timed out", ErrorKind::Plain},
      {"the service timed out", 200,
       R"({"data":null,"errors":[{"message":"Mutation timed out after 74.00s","extensions":{"code":"REQUEST_TIMEOUT"}}]})",
       "Mutation timed out after 74.00s", ErrorKind::NoReply},
      {"the service failed inside", 200,
       R"({"data":null,"errors":[{"message":"Internal error","extensions":{"code":"INTERNAL_SERVER_ERROR"}}]})",
       "Internal error", ErrorKind::NoReply},
      {"no data", 200, R"({"extensions":{}})", "graphql: reply has no data", ErrorKind::NoReply},
      {"data is not an object", 200, R"({"data":[1]})", "graphql: reply has no data", ErrorKind::NoReply},
      {"not JSON", 200, "<html>busy</html>", "graphql: reply is not valid JSON", ErrorKind::NoReply},
      {"not an object", 200, "[]", "graphql: reply is not a JSON object", ErrorKind::NoReply},
      {"HTTP failure", 503, "overloaded", "", ErrorKind::Plain},
  };
  auto c = client(peer.url("/graphql"));
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    peer.set(testing::status(k.status, k.body));
    auto data = c->query(Context::background(), "{ epoch { referenceGasPrice } }", json::object());
    ASSERT_FALSE(data.has_value());
    EXPECT_EQ(data.error().kind(), k.kind);
    if (!k.message.empty()) {
      EXPECT_EQ(data.error().message(), k.message);
    }
  }
}

TEST(GraphQLClient, RefusesAnUnusableUrlWithoutSending) {
  EXPECT_FALSE(GraphQLClient::open("graphql.mainnet.sui.io").has_value());
  EXPECT_FALSE(GraphQLClient::open("").has_value());
}

// The Sui documents are checked against the schema the service publishes.
TEST(GraphQLClient, ReportsSchemaValidationErrorsOfTheService) {
  auto data = client(SuiPeer::shared().url())->query(Context::background(), "{ epoch { bogus } }", json::object());
  ASSERT_FALSE(data.has_value());
  EXPECT_EQ(data.error().message(), R"(Cannot query field "bogus" on type "Epoch".)");
}

}  // namespace
}  // namespace velkor
