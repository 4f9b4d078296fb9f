// Writes tests/fixtures/sol_transfer.json: System Program transfers built,
// serialized and signed by @solana/web3.js, each decoded back by @solana/kit.
// Run: node sol_fixture.mjs > ../fixtures/sol_transfer.json
import { Keypair, PublicKey, SystemProgram, Transaction } from '@solana/web3.js';
import { getTransactionDecoder, getBase58Decoder } from '@solana/kit';

const base58 = (b) => getBase58Decoder().decode(b);
const hex = (b) => Buffer.from(b).toString('hex');
const fill = (byte) => new Uint8Array(32).fill(byte);

const payer = Keypair.fromSeed(fill(0x11));
const other = Keypair.fromSeed(fill(0x22));
const cases = [
  { name: 'one SOL to a fresh wallet', from: payer, to: other.publicKey, lamports: 1_000_000_000n, hash: fill(0x33) },
  { name: 'zero lamports', from: other, to: payer.publicKey, lamports: 0n, hash: fill(0x01) },
  { name: 'largest u64 to an off-curve address', from: payer, to: new PublicKey(fill(0x02)), lamports: 18446744073709551615n, hash: fill(0xab) },
  { name: 'to itself', from: payer, to: payer.publicKey, lamports: 5000n, hash: fill(0x44) },
  { name: 'to the System Program id', from: other, to: SystemProgram.programId, lamports: 890880n, hash: fill(0x55) },
];

const out = cases.map((c) => {
  const tx = new Transaction({ feePayer: c.from.publicKey, recentBlockhash: base58(c.hash) });
  tx.add(SystemProgram.transfer({ fromPubkey: c.from.publicKey, toPubkey: c.to, lamports: c.lamports }));
  const message = tx.serializeMessage();
  tx.sign(c.from);
  const wire = tx.serialize();
  const decoded = getTransactionDecoder().decode(wire);
  if (hex(decoded.messageBytes) !== hex(message)) throw new Error(`kit decodes another message for ${c.name}`);
  const first = Object.values(decoded.signatures)[0];
  return {
    name: c.name,
    seed: hex(c.from.secretKey.slice(0, 32)),
    from: c.from.publicKey.toBase58(),
    to: c.to.toBase58(),
    lamports: c.lamports.toString(),
    blockhash: base58(c.hash),
    message: hex(message),
    transaction: hex(wire),
    signature: base58(first),
  };
});
process.stdout.write(JSON.stringify(out, null, 2) + '\n');
