// The click actions of the main screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/ui.h"
#include "core/error.h"

namespace velkor {

// Makes `count` wallets and returns the done line.
using GenerateFunc = std::function<Result<std::string>(std::int64_t count)>;

// Reads the count editor, runs the generator and reports in the log.
void generate(UI& ui, std::string_view chain, const GenerateFunc& generateFunc);
void doEvm(UI& ui);
void doSol(UI& ui);
void doSui(UI& ui);
void doAptos(UI& ui);
// The private-key check of the key editor, chain and address editor.
void doTest(UI& ui);

}  // namespace velkor
