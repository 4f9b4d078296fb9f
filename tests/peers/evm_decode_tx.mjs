// Decodes signed EVM transactions with ethers, independently of the code under
// test, and prints what each one says as a JSON array.
//   node evm_decode_tx.mjs 0x<raw tx> ...
import { Transaction } from 'ethers';

const out = process.argv.slice(2).map((raw) => {
  const tx = Transaction.from(raw);
  return {
    type: tx.type,
    nonce: tx.nonce,
    gasPrice: tx.gasPrice.toString(),
    gasLimit: tx.gasLimit.toString(),
    to: tx.to,
    value: tx.value.toString(),
    data: tx.data,
    chainId: tx.chainId.toString(),
    v: tx.signature.networkV.toString(),
    yParity: tx.signature.yParity,
    sLow: BigInt(tx.signature.s) <= 0x7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0n,
    from: tx.from,
    hash: tx.hash,
  };
});
console.log(JSON.stringify(out));
