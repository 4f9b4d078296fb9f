// tests/fixtures/sui_transfer.json, written by tests/peers/sui_fixture.mjs
// with @mysten/sui.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace velkor::testing {

// Read once; a reference into it stays valid for the whole program.
inline const nlohmann::json& suiFixture() {
  static const nlohmann::json fixture = [] {
    std::ifstream in(std::string(VELKOR_TEST_FIXTURES_DIR) + "/sui_transfer.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str());
  }();
  return fixture;
}

}  // namespace velkor::testing
