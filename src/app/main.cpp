// Velkor: wallet generation, private-key check and batch send in one window.
#include <cstdio>
#include <cstdlib>

#include "app/platform/glfw_app.h"
#include "core/stderr_line.h"
#include "wallet/wallet_files.h"

int main() {
  const auto result = velkor::runApp();
  if (!result) velkor::writeStderrLine(result.error().message());
  std::fflush(nullptr);
  // A batch send still running is neither cancelled nor waited for; a wallet
  // set being written is finished first, so no run leaves half a set behind.
  velkor::holdWalletFileWritesForExit();
  std::_Exit(result ? 0 : 1);
}
