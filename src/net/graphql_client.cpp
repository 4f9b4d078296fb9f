#include "net/graphql_client.h"

namespace velkor {
namespace {

// The messages of an "errors" array, in order; a member without a text
// message is shown as its JSON.
std::string joinMessages(const nlohmann::json& errors) {
  std::string text;
  for (const auto& e : errors) {
    if (!text.empty()) text += "; ";
    const auto msg = e.is_object() ? e.find("message") : e.end();
    text += (e.is_object() && msg != e.end() && msg->is_string()) ? msg->get<std::string>() : e.dump();
  }
  return text;
}

}  // namespace

Result<std::unique_ptr<GraphQLClient>> GraphQLClient::open(std::string url, HttpClient::Options options) {
  if (auto ok = validateHttpUrl(url); !ok) return fail(ok.error());
  return std::unique_ptr<GraphQLClient>(new GraphQLClient(std::move(url), std::move(options)));
}

GraphQLClient::GraphQLClient(std::string url, HttpClient::Options options)
    : url_(std::move(url)), http_(std::move(options)) {}

Result<nlohmann::json> GraphQLClient::query(const Context& ctx, std::string_view document,
                                            const nlohmann::json& variables, std::chrono::milliseconds timeout) {
  HttpRequest req;
  req.method = "POST";
  req.url = url_;
  req.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  req.timeout = timeout;
  try {
    req.body = nlohmann::json{{"query", document}, {"variables", variables}}.dump();
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("graphql: cannot encode request: ") + e.what());
  }

  auto resp = http_.send(ctx, req);
  if (!resp) return fail(resp.error());

  try {
    const auto reply = nlohmann::json::parse(resp->body);
    if (!reply.is_object()) return fail("graphql: reply is not a JSON object");
    if (const auto errors = reply.find("errors"); errors != reply.end() && errors->is_array() && !errors->empty())
      return fail(joinMessages(*errors));
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return fail("graphql: reply has no data");
    return *data;
  } catch (const nlohmann::json::exception&) {
    return fail("graphql: reply is not valid JSON");
  }
}

}  // namespace velkor
