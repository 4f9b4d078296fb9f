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

// Whether the service says it failed or ran out of time on the request, which
// may then have taken effect all the same.
bool outcomeOpen(const nlohmann::json& errors) {
  for (const auto& e : errors) {
    const auto ext = e.is_object() ? e.find("extensions") : e.end();
    if (ext == e.end() || !ext->is_object()) continue;
    const auto code = ext->find("code");
    if (code != ext->end() && (*code == "INTERNAL_SERVER_ERROR" || *code == "REQUEST_TIMEOUT")) return true;
  }
  return false;
}

std::unexpected<Error> unreadable(std::string text) {
  return std::unexpected(Error(std::move(text), ErrorKind::NoReply));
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
    if (!reply.is_object()) return unreadable("graphql: reply is not a JSON object");
    if (const auto errors = reply.find("errors"); errors != reply.end() && errors->is_array() && !errors->empty()) {
      return std::unexpected(Error(joinMessages(*errors), outcomeOpen(*errors) ? ErrorKind::NoReply : ErrorKind::Plain));
    }
    const auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return unreadable("graphql: reply has no data");
    return *data;
  } catch (const nlohmann::json::exception&) {
    return unreadable("graphql: reply is not valid JSON");
  }
}

}  // namespace velkor
