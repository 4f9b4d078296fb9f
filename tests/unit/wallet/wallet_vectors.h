// Known answers computed by the chains' SDKs (tests/peers/make_wallet_vectors.mjs).
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace velkor::testing {

inline const nlohmann::json& walletVectors() {
  static const nlohmann::json vectors = [] {
    std::ifstream in(std::string(VELKOR_TEST_FIXTURES_DIR) + "/wallet_vectors.json");
    if (!in) throw std::runtime_error("wallet_vectors.json missing");
    return nlohmann::json::parse(in);
  }();
  return vectors;
}

}  // namespace velkor::testing
