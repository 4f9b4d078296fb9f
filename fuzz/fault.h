// How a fuzz target reports a broken property: what broke and the input that
// broke it on stderr, then abort, so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velkor::fuzz {

[[noreturn]] inline void fault(std::string_view what, std::string_view input = {}) {
  std::fprintf(stderr, "%.*s: [%.*s]\n", static_cast<int>(what.size()), what.data(), static_cast<int>(input.size()),
               input.data());
  std::abort();
}

}  // namespace velkor::fuzz
