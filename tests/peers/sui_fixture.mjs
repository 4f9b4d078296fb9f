// Writes tests/fixtures/sui_transfer.json: SUI transfers in the node's
// transfer shape, serialized by @mysten/sui's BCS schema, signed by its
// Ed25519 keypair and hashed by its digest function; plus the keys' Bech32 forms.
// Run: node sui_fixture.mjs > ../fixtures/sui_transfer.json
import { bcs } from '@mysten/sui/bcs';
import { Ed25519Keypair } from '@mysten/sui/keypairs/ed25519';
import { encodeSuiPrivateKey } from '@mysten/sui/cryptography';
import { TransactionDataBuilder } from '@mysten/sui/transactions';
import { verifyTransactionSignature } from '@mysten/sui/verify';
import { toBase58 } from '@mysten/sui/utils';

const hex = (b) => Buffer.from(b).toString('hex');
const fill = (byte, n = 32) => new Uint8Array(n).fill(byte);
const addr = (bytes) => '0x' + hex(bytes);

function transfer({ seed, recipient, amount, coinId, version, coinDigest, price, budget }) {
  const kp = Ed25519Keypair.fromSecretKey(seed);
  const sender = kp.toSuiAddress();
  const data = {
    V1: {
      kind: {
        ProgrammableTransaction: {
          inputs: [
            { Pure: { bytes: bcs.Address.serialize(recipient).toBytes() } },
            { Pure: { bytes: bcs.u64().serialize(amount).toBytes() } },
          ],
          commands: [
            { SplitCoins: { coin: { GasCoin: true }, amounts: [{ Input: 1 }] } },
            { TransferObjects: { objects: [{ Result: 0 }], address: { Input: 0 } } },
          ],
        },
      },
      sender,
      gasData: {
        payment: [{ objectId: coinId, version: String(version), digest: toBase58(coinDigest) }],
        owner: sender,
        price: String(price),
        budget: String(budget),
      },
      expiration: { None: true },
    },
  };
  return { kp, sender, bytes: bcs.TransactionData.serialize(data).toBytes() };
}

const cases = [
  { name: 'one SUI, price 1000', seed: fill(0x07), recipient: addr(fill(0x22)), amount: 1_000_000_000n,
    coinId: addr(fill(0x33)), version: 412, coinDigest: fill(0x44), price: 1000, budget: 10_000_000 },
  { name: 'largest u64 amount and version', seed: fill(0x01), recipient: addr(fill(0xff)), amount: 18446744073709551615n,
    coinId: addr(fill(0x00)), version: 9007199254740991, coinDigest: fill(0xfe), price: 18446744073709551615n, budget: 10_000_000 },
  { name: 'zero amount to the sender itself', seed: fill(0x5a), recipient: null, amount: 0n,
    coinId: '0x' + '0'.repeat(63) + '5', version: 1, coinDigest: fill(0x01), price: 750, budget: 10_000_000 },
  { name: 'small recipient and odd budget', seed: fill(0xc3), recipient: '0x' + '0'.repeat(62) + 'ab', amount: 1000n,
    coinId: addr(fill(0x9d)), version: 5, coinDigest: fill(0x10), price: 750, budget: 5_000_000 },
];

const transfers = [];
for (const c of cases) {
  const sender = Ed25519Keypair.fromSecretKey(c.seed).toSuiAddress();
  const t = transfer({ ...c, recipient: c.recipient ?? sender });
  const { signature } = await t.kp.signTransaction(t.bytes);
  const pub = await verifyTransactionSignature(t.bytes, signature);
  if (pub.toSuiAddress() !== t.sender) throw new Error(`signature of ${c.name} does not verify`);
  transfers.push({
    name: c.name,
    seed: hex(c.seed),
    sender: t.sender,
    recipient: c.recipient ?? sender,
    amount: String(c.amount),
    coinId: c.coinId,
    version: String(c.version),
    coinDigest: hex(c.coinDigest),
    price: String(c.price),
    budget: String(c.budget),
    bytes: hex(t.bytes),
    signature,
    digest: TransactionDataBuilder.getDigestFromBytes(t.bytes),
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

console.log(JSON.stringify({ transfers, keys }, null, 2));
