#include "senders/sui/sui_graphql.h"

#include <charconv>

#include "codec/base58.h"

namespace velkor {
namespace {

using nlohmann::json;

constexpr std::string_view kSuiCoinType =
    "0x0000000000000000000000000000000000000000000000000000000000000002::coin::Coin<"
    "0x0000000000000000000000000000000000000000000000000000000000000002::sui::SUI>";

// The named coin as both reads check it; appended to the documents that use it.
constexpr std::string_view kCoinFragment = R"(
fragment SuiCoin on Object {
  address
  version
  digest
  owner { __typename ... on AddressOwner { address { address } } }
  asMoveObject { contents { type { repr } json } }
})";

constexpr std::string_view kGasInputsQuery = R"(query SuiGasInputs($id: SuiAddress!) {
  object(address: $id) { ...SuiCoin }
  epoch { referenceGasPrice }
})";

constexpr std::string_view kCoinBalanceQuery = R"(query SuiCoinBalance($id: SuiAddress!) {
  object(address: $id) { ...SuiCoin }
})";

std::string withCoinFragment(std::string_view query) { return std::string(query).append(kCoinFragment); }

constexpr std::string_view kBalanceQuery = R"(query SuiBalance($owner: SuiAddress!) {
  address(address: $owner) { balance(coinType: "0x2::sui::SUI") { totalBalance } }
})";

constexpr std::string_view kTransactionQuery = R"(query SuiTransaction($digest: String!) {
  transaction(digest: $digest) { effects { status } }
})";

constexpr std::string_view kExecuteMutation = R"(mutation SuiExecute($tx: Base64!, $sigs: [Base64!]!) {
  executeTransaction(transactionDataBcs: $tx, signatures: $sigs) {
    effects {
      digest
      status
      executionError { message }
      gasEffects { gasObject { address version digest } }
    }
  }
})";

// Member `key` of `j` when `j` is an object and the member is not null.
const json* member(const json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  const auto it = j.find(key);
  return it == j.end() || it->is_null() ? nullptr : &*it;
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
  const json* epoch = member(data, "epoch");
  auto price = parseU64(epoch ? member(*epoch, "referenceGasPrice") : nullptr);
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

Result<SuiObjectRef> checkedGasCoin(const json& data, const SuiAddress& owner) {
  const json* obj = member(data, "object");
  if (!obj) return fail("coin object not found");
  const json* moveObject = member(*obj, "asMoveObject");
  const json* contents = moveObject ? member(*moveObject, "contents") : nullptr;
  const json* type = contents ? member(*contents, "type") : nullptr;
  const json* repr = type ? member(*type, "repr") : nullptr;
  if (!repr || !repr->is_string() || repr->get<std::string>() != kSuiCoinType)
    return fail("object is not a Coin<0x2::sui::SUI>");

  const json* ownerJson = member(*obj, "owner");
  const json* kind = ownerJson ? member(*ownerJson, "__typename") : nullptr;
  const json* ownerAddress = ownerJson ? member(*ownerJson, "address") : nullptr;
  const json* ownerText = ownerAddress ? member(*ownerAddress, "address") : nullptr;
  if (!kind || *kind != "AddressOwner" || !ownerText || !ownerText->is_string())
    return fail("coin is not owned by an address");
  auto ownerParsed = parseSuiAddress(ownerText->get<std::string>());
  if (!ownerParsed || *ownerParsed != owner) return fail("coin is not owned by the sender");
  return objectRef(*obj);
}

Result<SuiExecution> executionResult(const json& data) {
  const json* result = member(data, "executeTransaction");
  const json* effects = result ? member(*result, "effects") : nullptr;
  if (!effects) return fail("execution result has no effects");
  const json* digest = member(*effects, "digest");
  const json* status = member(*effects, "status");
  if (!digest || !digest->is_string() || !status || !status->is_string())
    return fail("execution result has no digest or status");

  SuiExecution out;
  out.digest = digest->get<std::string>();
  if (*status == "SUCCESS") {
    out.success = true;
  } else if (*status == "FAILURE") {
    const json* error = member(*effects, "executionError");
    const json* message = error ? member(*error, "message") : nullptr;
    out.errorMessage = message && message->is_string() ? message->get<std::string>() : "execution failed";
  } else {
    return fail("unknown execution status");
  }
  const json* gas = member(*effects, "gasEffects");
  if (const json* gasObject = gas ? member(*gas, "gasObject") : nullptr) {
    if (auto ref = objectRef(*gasObject)) out.gasObject = *ref;
  }
  return out;
}

// Runs `parse` on the data of one request; JSON type errors become errors.
template <class Parse>
auto queryAndParse(const Context& ctx, GraphQLClient& client, std::string_view document, const json& variables,
                   Parse parse) -> decltype(parse(json())) {
  auto data = client.query(ctx, document, variables);
  if (!data) return fail(data.error());
  try {
    return parse(*data);
  } catch (const json::exception&) {
    return fail("unexpected reply shape");
  }
}

}  // namespace

Result<SuiGasInputs> fetchSuiGasInputs(const Context& ctx, GraphQLClient& client, const std::string& objectID,
                                       const SuiAddress& owner) {
  return queryAndParse(ctx, client, withCoinFragment(kGasInputsQuery), json{{"id", objectID}},
                       [&](const json& data) -> Result<SuiGasInputs> {
                         auto coin = checkedGasCoin(data, owner);
                         if (!coin) return fail(coin.error());
                         auto price = referenceGasPrice(data);
                         if (!price) return fail(price.error());
                         return SuiGasInputs{*coin, *price};
                       });
}

Result<std::uint64_t> fetchSuiCoinBalance(const Context& ctx, GraphQLClient& client, const std::string& objectID,
                                          const SuiAddress& owner) {
  return queryAndParse(ctx, client, withCoinFragment(kCoinBalanceQuery), json{{"id", objectID}},
                       [&](const json& data) -> Result<std::uint64_t> {
                         if (auto coin = checkedGasCoin(data, owner); !coin) return fail(coin.error());
                         const json* contents = member(*member(*member(data, "object"), "asMoveObject"), "contents");
                         const json* fields = member(*contents, "json");
                         auto balance = parseU64(fields ? member(*fields, "balance") : nullptr);
                         if (!balance) return fail("invalid coin balance");
                         return balance;
                       });
}

Result<std::string> fetchSuiTotalBalance(const Context& ctx, GraphQLClient& client, const SuiAddress& owner) {
  return queryAndParse(ctx, client, kBalanceQuery, json{{"owner", suiAddressText(owner)}},
                       [](const json& data) -> Result<std::string> {
                         const json* address = member(data, "address");
                         const json* balance = address ? member(*address, "balance") : nullptr;
                         const json* total = balance ? member(*balance, "totalBalance") : nullptr;
                         return total && total->is_string() ? total->get<std::string>() : std::string();
                       });
}

Result<SuiExecution> executeSuiTransaction(const Context& ctx, GraphQLClient& client, const std::string& txBase64,
                                           const std::string& signatureBase64) {
  return queryAndParse(ctx, client, kExecuteMutation, json{{"tx", txBase64}, {"sigs", json::array({signatureBase64})}},
                       executionResult);
}

Result<bool> suiTransactionSucceeded(const Context& ctx, GraphQLClient& client, const std::string& digest) {
  return queryAndParse(ctx, client, kTransactionQuery, json{{"digest", digest}}, [](const json& data) -> Result<bool> {
    const json* transaction = member(data, "transaction");
    const json* effects = transaction ? member(*transaction, "effects") : nullptr;
    const json* status = effects ? member(*effects, "status") : nullptr;
    return status && status->is_string() && status->get<std::string>() == "SUCCESS";
  });
}

}  // namespace velkor
