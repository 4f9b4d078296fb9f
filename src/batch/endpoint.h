// The endpoint a send talks to: the one the user typed for the chain, or the
// chain's built-in one when nothing was typed.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "send/chain.h"

namespace velkor {

// The refusal of a typed endpoint outside the rule below. It names the rule,
// never the URL (a path or query may carry an API key).
inline constexpr std::string_view endpointRefused =
    "自定义 RPC 地址不可用：只接受 https:// 地址，或指向本机（127.0.0.1、::1、localhost）的 http:// 地址";

// `typed` trimmed; empty: the chain's DefaultRPCURL() ("没有可用的默认 RPC
// 地址" when there is none). Otherwise it must be an https URL, or an http
// URL whose host is 127.0.0.1, ::1 or localhost: plain http to any other host
// would carry the signed transactions and the node's answers in the clear.
// For Aptos the REST base ends in "/v1", added when the typed URL lacks it.
// Sends nothing.
Result<std::string> resolveEndpoint(Chain chain, std::string_view typed);

}  // namespace velkor
