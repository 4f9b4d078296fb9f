// What the window tests check of the wallet files the four chain buttons make,
// on Linux and under Wine alike.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace velkor::testing {

struct ChainFiles {
  const char* folder;
  int buttonX;  // centre of the chain's generation button at scale 1
  std::regex address;
  std::regex key;
  Result<std::string> (*derive)(std::string_view);
};

// Centres of the count editor and of the generation buttons' row, in the
// window at scale 1.
inline constexpr int countEditorX = 200, countEditorY = 54, buttonsY = 98;

// EVM, SOL, SUI and APTOS: folder, button and the forms of their lines.
const std::vector<ChainFiles>& chainFiles();

// The three files of one chain in `dir`: `count` lines each, LF between lines
// and none at the end, every line of the forms of its chain, the pairs file
// the other two side by side, and every key giving the address beside it.
void expectWalletFiles(const std::filesystem::path& dir, const ChainFiles& chain, int count);

}  // namespace velkor::testing
