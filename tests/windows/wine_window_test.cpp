// velkor.exe under Wine in a virtual X display: the window opens with its
// Chinese texts (the program exits at once when no font covers them), a count
// typed and the four chain buttons clicked give each chain's three wallet
// files, with their Chinese names, beside the executable, and every line's key
// gives the address beside it; closing the window exits with status 0. The
// screenshot stays in the build directory beside the Linux one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "wallet/key_check.h"
#include "wine_harness.h"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ChainFiles {
  const char* folder;
  int buttonX;  // centre of the chain's generation button at scale 1
  std::regex address;
  std::regex key;
  Result<std::string> (*derive)(std::string_view);
};

constexpr int countEditorX = 200, countEditorY = 54, buttonsY = 98;

using WineWindow = WineWindowTest;

TEST_F(WineWindow, GeneratesTheFourChainsWalletFilesBesideTheExe) {
  ASSERT_NO_FATAL_FAILURE(startProgram(VELKOR_APP_PATH));
  ASSERT_NO_FATAL_FAILURE(waitForProgramWindow());
  const int count = 7;
  ASSERT_NO_FATAL_FAILURE(typeInto(countEditorX, countEditorY, std::to_string(count)));

  const std::vector<ChainFiles> chains = {
      {"EVM", 298, std::regex("0x[0-9a-fA-F]{40}"), std::regex("[0-9A-F]{64}"), addressFromEvmPriv},
      {"SOL", 354, std::regex("[1-9A-HJ-NP-Za-km-z]{32,44}"), std::regex("[1-9A-HJ-NP-Za-km-z]{86,88}"),
       addressFromSolPriv},
      {"SUI", 407, std::regex("0x[0-9a-f]{64}"), std::regex("0x[0-9a-f]{64}"), addressFromSuiPriv},
      {"APTOS", 472, std::regex("0x[0-9a-f]{64}"), std::regex("ed25519-priv-0x[0-9a-f]{64}"), addressFromAptosPriv},
  };
  for (const ChainFiles& c : chains) {
    ASSERT_NO_FATAL_FAILURE(click(c.buttonX, buttonsY));
    const fs::path both = work_ / c.folder / "地址+私钥.txt";
    for (int i = 0; i < 300 && splitLines(readFile(both)).size() < static_cast<std::size_t>(count); ++i)
      std::this_thread::sleep_for(50ms);
  }
  ASSERT_NO_FATAL_FAILURE(rest());
  std::this_thread::sleep_for(500ms);
  screenshot("windows_window.png");

  for (const ChainFiles& c : chains) {
    SCOPED_TRACE(c.folder);
    const fs::path dir = work_ / c.folder;
    ASSERT_TRUE(fs::is_directory(dir));
    const std::string priv = readFile(dir / "私钥.txt"), addr = readFile(dir / "地址.txt"),
                      both = readFile(dir / "地址+私钥.txt");
    for (const std::string* s : {&priv, &addr, &both}) {
      ASSERT_FALSE(s->empty());
      EXPECT_NE(s->back(), '\n');
      EXPECT_EQ(s->find('\r'), std::string::npos) << "lines end in LF on Windows too";
    }
    const auto keys = splitLines(priv), addrs = splitLines(addr), pairs = splitLines(both);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(addrs.size(), keys.size());
    ASSERT_EQ(pairs.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(std::regex_match(keys[i], c.key)) << "key line " << i;
      EXPECT_TRUE(std::regex_match(addrs[i], c.address)) << addrs[i];
      EXPECT_EQ(pairs[i], addrs[i] + " | " + keys[i]);
      const auto derived = c.derive(keys[i]);
      ASSERT_TRUE(derived.has_value()) << "line " << i;
      EXPECT_EQ(*derived, addrs[i]) << "the key on line " << i << " must give the address beside it";
    }
  }
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExitZero());
}

}  // namespace
}  // namespace velkor::testing
