#include "send/chain.h"

namespace velkor {

std::string Label(Chain c) {
  switch (c) {
    case ChainEVM: return "EVM";
    case ChainSol: return "Sol";
    case ChainSui: return "SUI";
    case ChainAptos: return "APTOS";
  }
  return "UNKNOWN";
}

std::string DefaultRPCURL(Chain c) {
  switch (c) {
    case ChainEVM: return VELKOR_EVM_RPC;
    case ChainSol: return VELKOR_SOL_RPC;
    case ChainSui: return VELKOR_SUI_RPC;
    case ChainAptos: return VELKOR_APTOS_RPC;
  }
  return "";
}

int Decimals(Chain c) {
  switch (c) {
    case ChainEVM: return 18;
    case ChainSol: return 9;
    case ChainSui: return 9;
    case ChainAptos: return 8;
  }
  return -1;
}

}  // namespace velkor
