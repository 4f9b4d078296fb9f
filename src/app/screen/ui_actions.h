// The click actions of the main screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/screen/app_window.h"
#include "app/screen/ui.h"
#include "core/error.h"
#include "wallet/wallet_generate.h"

namespace velkor {

// Makes `count` wallets, counting them into `progress`, and returns the done line.
using GenerateFunc = std::function<Result<std::string>(std::int64_t count, WalletProgress& progress)>;

// Reads the count editor and runs the generator on a background task: the log
// shows the waiting line with a done/total figure that follows the run, then
// the done line or the error.
// `chain` is the chain's label in those lines.
void generate(UI& ui, AppWindow& window, std::string_view chain, GenerateFunc generateFunc);
// The generation button of `chain`.
void doGenerate(UI& ui, AppWindow& window, Chain chain);
// The private-key check of the key editor, chain and address editor.
void doTest(UI& ui);
// While a generation runs: says so in the log and returns true (the caller
// then starts nothing).
bool refuseWhileGenerating(UI& ui);

}  // namespace velkor
