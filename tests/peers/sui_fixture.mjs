// Writes tests/fixtures/sui_transfer.json: SUI payments to many recipients in
// the layout of the node's pay_sui (one SplitCoins from the gas coin, one
// TransferObjects per distinct recipient), built with @mysten/sui's
// Transaction builder, signed by its Ed25519 keypair and hashed by its digest
// function; plus the keys' Bech32 forms.
// Run: node sui_fixture.mjs > ../fixtures/sui_transfer.json
import { Ed25519Keypair } from '@mysten/sui/keypairs/ed25519';
import { encodeSuiPrivateKey } from '@mysten/sui/cryptography';
import { Transaction, TransactionDataBuilder } from '@mysten/sui/transactions';
import { verifyTransactionSignature } from '@mysten/sui/verify';
import { normalizeSuiAddress, toBase58 } from '@mysten/sui/utils';

const hex = (b) => Buffer.from(b).toString('hex');
const fill = (byte, n = 32) => new Uint8Array(n).fill(byte);
const addr = (bytes) => '0x' + hex(bytes);
const numbered = (i) => '0x' + (0xc0de0000 + i).toString(16).padStart(64, '0');

// pay_sui: the amount is one input; each distinct recipient gets the split
// coins at its places, in order of first appearance.
async function payment({ seed, recipients, amount, coinId, version, coinDigest, price, budget }) {
  const kp = Ed25519Keypair.fromSecretKey(seed);
  const sender = kp.toSuiAddress();
  const tx = new Transaction();
  tx.setSender(sender);
  tx.setGasPrice(price);
  tx.setGasBudget(budget);
  tx.setGasPayment([{ objectId: coinId, version: String(version), digest: toBase58(coinDigest) }]);
  const each = tx.pure.u64(amount);
  const coins = tx.splitCoins(tx.gas, recipients.map(() => each));
  const places = new Map();
  recipients.forEach((r, i) => places.set(normalizeSuiAddress(r), [...(places.get(normalizeSuiAddress(r)) ?? []), i]));
  for (const [to, at] of places) tx.transferObjects(at.map((i) => coins[i]), tx.pure.address(to));
  return { kp, sender, bytes: await tx.build() };
}

const cases = [
  { name: 'one recipient, one SUI, price 1000', seed: fill(0x07), recipients: [addr(fill(0x22))], amount: 1_000_000_000n,
    coinId: addr(fill(0x33)), version: 412, coinDigest: fill(0x44), price: 1000, budget: 3_576_000 },
  { name: 'an address named twice is paid twice by one TransferObjects', seed: fill(0x07),
    recipients: [addr(fill(0x22)), addr(fill(0x23)), addr(fill(0x22))], amount: 250_000_000n,
    coinId: addr(fill(0x33)), version: 413, coinDigest: fill(0x45), price: 1000, budget: 7_000_000 },
  { name: 'a batch of one hundred', seed: fill(0x5a), recipients: Array.from({ length: 100 }, (_, i) => numbered(i)),
    amount: 1_000_000n, coinId: '0x' + '0'.repeat(63) + '5', version: 1, coinDigest: fill(0x01), price: 750,
    budget: 130_000_000 },
  { name: 'largest u64 amount, version, price and budget', seed: fill(0x01), recipients: [addr(fill(0xff))],
    amount: 18446744073709551615n, coinId: addr(fill(0x00)), version: 9007199254740991, coinDigest: fill(0xfe),
    price: 18446744073709551615n, budget: 18446744073709551615n },
  { name: 'zero amount to the sender itself and a short address', seed: fill(0xc3),
    recipients: [null, '0x' + '0'.repeat(62) + 'ab'], amount: 0n, coinId: addr(fill(0x9d)), version: 5,
    coinDigest: fill(0x10), price: 750, budget: 5_000_000 },
];

const payments = [];
for (const c of cases) {
  const sender = Ed25519Keypair.fromSecretKey(c.seed).toSuiAddress();
  const recipients = c.recipients.map((r) => normalizeSuiAddress(r ?? sender));
  const p = await payment({ ...c, recipients });
  const { signature } = await p.kp.signTransaction(p.bytes);
  const pub = await verifyTransactionSignature(p.bytes, signature);
  if (pub.toSuiAddress() !== p.sender) throw new Error(`signature of ${c.name} does not verify`);
  payments.push({
    name: c.name,
    seed: hex(c.seed),
    sender: p.sender,
    recipients,
    amount: String(c.amount),
    coinId: c.coinId,
    version: String(c.version),
    coinDigest: hex(c.coinDigest),
    price: String(c.price),
    budget: String(c.budget),
    bytes: hex(p.bytes),
    signature,
    digest: TransactionDataBuilder.getDigestFromBytes(p.bytes),
  });
}

// The same secret under every flag byte the SDK writes: the sender reads each as an Ed25519 seed.
const keySeed = fill(0x07);
const keys = ['ED25519', 'Secp256k1', 'Secp256r1'].map((scheme) => ({
  scheme,
  seed: hex(keySeed),
  suiprivkey: encodeSuiPrivateKey(keySeed, scheme),
  ed25519Address: Ed25519Keypair.fromSecretKey(keySeed).toSuiAddress(),
}));

console.log(JSON.stringify({ payments, keys }, null, 2));
