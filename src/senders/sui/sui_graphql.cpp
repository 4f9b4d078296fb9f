#include "senders/sui/sui_graphql.h"

#include <charconv>

#include "codec/base58.h"

namespace velkor {
namespace {

using nlohmann::json;

constexpr std::string_view kSuiCoinType =
    "0x0000000000000000000000000000000000000000000000000000000000000002::coin::Coin<"
    "0x0000000000000000000000000000000000000000000000000000000000000002::sui::SUI>";

// The named coin as every read checks it; appended to the documents that use it.
constexpr std::string_view kCoinFragment = R"(
fragment SuiCoin on Object {
  address
  version
  digest
  owner { __typename ... on AddressOwner { address { address } } }
  asMoveObject { contents { type { repr } json } }
})";

// What the sender reads of any transaction's effects.
constexpr std::string_view kEffectsFragment = R"(
fragment SuiEffects on TransactionEffects {
  digest
  status
  executionError { message }
  gasEffects {
    gasObject { address version digest }
    gasSummary { computationCost storageCost storageRebate }
  }
})";

constexpr std::string_view kGasInputsQuery = R"(query SuiGasInputs($id: SuiAddress!) {
  object(address: $id) { ...SuiCoin }
  epoch { referenceGasPrice }
})";

constexpr std::string_view kBalanceQuery = R"(query SuiBalance($owner: SuiAddress!) {
  address(address: $owner) { balance(coinType: "0x2::sui::SUI") { totalBalance } }
})";

constexpr std::string_view kSimulateQuery = R"(query SuiSimulate($tx: JSON!) {
  simulateTransaction(transaction: $tx) { effects { ...SuiEffects } }
})";

constexpr std::string_view kTransactionQuery = R"(query SuiTransaction($digest: String!) {
  transaction(digest: $digest) { effects { ...SuiEffects } }
})";

constexpr std::string_view kExecuteMutation = R"(mutation SuiExecute($tx: Base64!, $sigs: [Base64!]!) {
  executeTransaction(transactionDataBcs: $tx, signatures: $sigs) { effects { ...SuiEffects } }
})";

std::string withFragment(std::string_view document, std::string_view fragment) {
  return std::string(document).append(fragment);
}

// Member `key` of `j` when `j` is an object and the member is not null.
const json* member(const json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

// The member at the end of `path`, or null where any step is missing.
const json* memberAt(const json& j, std::initializer_list<std::string_view> path) {
  const json* at = &j;
  for (const std::string_view key : path) {
    if (!(at = member(*at, key))) return nullptr;
  }
  return at;
}

Result<std::uint64_t> parseU64(const json* j) {
  std::uint64_t v = 0;
  if (j && j->is_number_unsigned()) return j->get<std::uint64_t>();
  if (!j || !j->is_string()) return fail("missing number");
  const std::string& s = j->get_ref<const std::string&>();
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return fail("invalid number");
  return v;
}

Result<std::uint64_t> referenceGasPrice(const json& data) {
  auto price = parseU64(memberAt(data, {"epoch", "referenceGasPrice"}));
  if (!price) return fail("invalid reference gas price");
  return price;
}

// address, version and digest of an object as the service writes them.
Result<SuiObjectRef> objectRef(const json& obj) {
  const json* address = member(obj, "address");
  const json* digest = member(obj, "digest");
  if (!address || !address->is_string() || !digest || !digest->is_string()) return fail("incomplete object reference");
  auto id = parseSuiAddress(address->get<std::string>());
  if (!id) return fail(id.error());
  auto version = parseU64(member(obj, "version"));
  if (!version) return fail("invalid object version");
  auto digestBytes = base58Decode(digest->get<std::string>());
  if (!digestBytes || digestBytes->size() != 32) return fail("invalid object digest");
  SuiObjectRef ref{.id = *id, .version = *version};
  std::copy(digestBytes->begin(), digestBytes->end(), ref.digest.begin());
  return ref;
}

Result<SuiCoin> checkedCoin(const json& data, const SuiAddress& owner) {
  const json* obj = member(data, "object");
  if (!obj) return fail("coin object not found");
  const json* repr = memberAt(*obj, {"asMoveObject", "contents", "type", "repr"});
  if (!repr || !repr->is_string() || repr->get<std::string>() != kSuiCoinType)
    return fail("object is not a Coin<0x2::sui::SUI>");

  const json* kind = memberAt(*obj, {"owner", "__typename"});
  const json* ownerText = memberAt(*obj, {"owner", "address", "address"});
  if (!kind || *kind != "AddressOwner" || !ownerText || !ownerText->is_string())
    return fail("coin is not owned by an address");
  auto ownerParsed = parseSuiAddress(ownerText->get<std::string>());
  if (!ownerParsed || *ownerParsed != owner) return fail("coin is not owned by the sender");
  auto ref = objectRef(*obj);
  if (!ref) return fail(ref.error());
  auto balance = parseU64(memberAt(*obj, {"asMoveObject", "contents", "json", "balance"}));
  if (!balance) return fail("invalid coin balance");
  return SuiCoin{*ref, *balance};
}

Result<SuiGasSummary> gasSummary(const json& summary) {
  auto computation = parseU64(member(summary, "computationCost"));
  auto storage = parseU64(member(summary, "storageCost"));
  auto rebate = parseU64(member(summary, "storageRebate"));
  if (!computation || !storage || !rebate) return fail("invalid gas summary");
  return SuiGasSummary{*computation, *storage, *rebate};
}

Result<SuiEffects> effectsOf(const json* effects) {
  if (!effects) return fail("execution result has no effects");
  const json* digest = member(*effects, "digest");
  const json* status = member(*effects, "status");
  if (!digest || !digest->is_string() || !status || !status->is_string())
    return fail("execution result has no digest or status");

  SuiEffects out;
  out.digest = digest->get<std::string>();
  if (*status == "SUCCESS") {
    out.success = true;
  } else if (*status == "FAILURE") {
    const json* message = memberAt(*effects, {"executionError", "message"});
    out.errorMessage = message && message->is_string() ? message->get<std::string>() : "execution failed";
  } else {
    return fail("unknown execution status");
  }
  if (const json* gasObject = memberAt(*effects, {"gasEffects", "gasObject"})) {
    if (auto ref = objectRef(*gasObject)) out.gasObject = *ref;
  }
  if (const json* summary = memberAt(*effects, {"gasEffects", "gasSummary"})) {
    auto gas = gasSummary(*summary);
    if (!gas) return fail(gas.error());
    out.gas = *gas;
  }
  return out;
}

// Runs `parse` on the data of one request; JSON type errors become errors. A
// reply `parse` cannot read fails with `unreadable` as its kind.
template <class Parse>
auto queryAndParse(const Context& ctx, GraphQLClient& client, std::string_view document, const json& variables,
                   Parse parse, ErrorKind unreadable = ErrorKind::Plain) -> decltype(parse(json())) {
  auto data = client.query(ctx, document, variables);
  if (!data) return fail(data.error());
  try {
    auto parsed = parse(*data);
    if (!parsed) return fail(Error(parsed.error().message(), unreadable));
    return parsed;
  } catch (const json::exception&) {
    return fail(Error("unexpected reply shape", unreadable));
  }
}

}  // namespace

Result<SuiGasInputs> fetchSuiGasInputs(const Context& ctx, GraphQLClient& client, const std::string& objectID,
                                       const SuiAddress& owner) {
  return queryAndParse(ctx, client, withFragment(kGasInputsQuery, kCoinFragment), json{{"id", objectID}},
                       [&](const json& data) -> Result<SuiGasInputs> {
                         auto coin = checkedCoin(data, owner);
                         if (!coin) return fail(coin.error());
                         auto price = referenceGasPrice(data);
                         if (!price) return fail(price.error());
                         return SuiGasInputs{*coin, *price};
                       });
}

Result<std::string> fetchSuiTotalBalance(const Context& ctx, GraphQLClient& client, const SuiAddress& owner) {
  return queryAndParse(ctx, client, kBalanceQuery, json{{"owner", suiAddressText(owner)}},
                       [](const json& data) -> Result<std::string> {
                         const json* total = memberAt(data, {"address", "balance", "totalBalance"});
                         return total && total->is_string() ? total->get<std::string>() : std::string();
                       });
}

Result<SuiEffects> simulateSuiTransaction(const Context& ctx, GraphQLClient& client, const std::string& txBase64) {
  return queryAndParse(ctx, client, withFragment(kSimulateQuery, kEffectsFragment),
                       json{{"tx", {{"bcs", {{"value", txBase64}}}}}}, [](const json& data) -> Result<SuiEffects> {
                         auto effects = effectsOf(memberAt(data, {"simulateTransaction", "effects"}));
                         if (effects && !effects->gas) return fail("simulation has no gas summary");
                         return effects;
                       });
}

Result<SuiEffects> executeSuiTransaction(const Context& ctx, GraphQLClient& client, const std::string& txBase64,
                                         const std::string& signatureBase64) {
  return queryAndParse(
      ctx, client, withFragment(kExecuteMutation, kEffectsFragment),
      json{{"tx", txBase64}, {"sigs", json::array({signatureBase64})}},
      [](const json& data) { return effectsOf(memberAt(data, {"executeTransaction", "effects"})); }, ErrorKind::NoReply);
}

Result<std::optional<SuiEffects>> fetchSuiTransaction(const Context& ctx, GraphQLClient& client,
                                                      const std::string& digest) {
  return queryAndParse(ctx, client, withFragment(kTransactionQuery, kEffectsFragment), json{{"digest", digest}},
                       [](const json& data) -> Result<std::optional<SuiEffects>> {
                         const json* transaction = member(data, "transaction");
                         if (!transaction) return std::nullopt;
                         auto effects = effectsOf(member(*transaction, "effects"));
                         if (!effects) return fail(effects.error());
                         return *effects;
                       });
}

}  // namespace velkor
