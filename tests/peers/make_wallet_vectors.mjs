// Prints the known-answer vectors of the wallet key and address forms, computed
// by each chain's own SDK, as JSON (stored as tests/fixtures/wallet_vectors.json).
//   node make_wallet_vectors.mjs > ../fixtures/wallet_vectors.json
import { createHash } from 'node:crypto';
import { Wallet } from 'ethers';
import { Keypair, PublicKey } from '@solana/web3.js';
import { ed25519 } from '@noble/curves/ed25519';
import bs58 from 'bs58';
import { Ed25519Keypair } from '@mysten/sui/keypairs/ed25519';
import { Account, Ed25519PrivateKey } from '@aptos-labs/ts-sdk';

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const fromHex = (h) => Uint8Array.from(Buffer.from(h, 'hex'));
const sha256 = (text) => Uint8Array.from(createHash('sha256').update(text).digest());

// 32-byte inputs: fixed edge values, leading zero bytes, then derived ones.
const seeds = [
  '00'.repeat(32),
  'ff'.repeat(32),
  '00'.repeat(31) + '01',
  '00' + hex(sha256('leading zero byte')).slice(2),
  '0000' + hex(sha256('two leading zero bytes')).slice(4),
  '000000' + hex(sha256('three leading zero bytes')).slice(6),
];
for (let i = 0; i < 10; i++) seeds.push(hex(sha256(`wallet vector ${i}`)));

const secpN = 0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141n;
const evmKeys = seeds.filter((s) => BigInt('0x' + s) > 0n && BigInt('0x' + s) < secpN);
evmKeys.push((secpN - 1n).toString(16).padStart(64, '0'));
evmKeys.push('00'.repeat(31) + '02');

const evm = evmKeys.map((key) => ({ key, address: new Wallet('0x' + key).address }));

const sol = seeds.map((seed) => {
  const kp = Keypair.fromSeed(fromHex(seed));
  return { seed, privateKey: bs58.encode(kp.secretKey), address: kp.publicKey.toBase58() };
});

const sui = seeds.map((seed) => {
  const kp = Ed25519Keypair.fromSecretKey(fromHex(seed));
  return { seed, bech32: kp.getSecretKey(), address: kp.getPublicKey().toSuiAddress() };
});

const aptos = seeds.map((seed) => {
  const privateKey = new Ed25519PrivateKey(seed);
  const account = Account.fromPrivateKey({ privateKey });
  return { seed, privateKey: privateKey.toAIP80String(), address: account.accountAddress.toStringLong() };
});

// Sol keys that are not a plain generated pair.
const seedA = fromHex(seeds[6]);
const pubB = Keypair.fromSeed(fromHex(seeds[7])).publicKey.toBytes();
const [offCurve] = PublicKey.findProgramAddressSync([Buffer.from('velkor')], new PublicKey('11111111111111111111111111111111'));
if (PublicKey.isOnCurve(offCurve.toBytes())) throw new Error('program address on curve');
const solSpecial = {
  mismatched: { privateKey: bs58.encode(Buffer.concat([seedA, pubB])), address: new PublicKey(pubB).toBase58() },
  offCurve: { privateKey: bs58.encode(Buffer.concat([seedA, offCurve.toBytes()])) },
  seedOnly: { privateKey: bs58.encode(seedA) },
};

// Ed25519 point encodings. web3IsOnCurve is @solana/web3.js (RFC 8032 strict:
// y < p). zip215 also reads y >= p modulo p and lets x = 0 carry the sign bit.
const p = 2n ** 255n - 19n;
const le32 = (n) => {
  const out = new Uint8Array(32);
  for (let i = 0; i < 32; i++) { out[i] = Number(n & 0xffn); n >>= 8n; }
  return out;
};
const withSign = (bytes) => { const b = Uint8Array.from(bytes); b[31] |= 0x80; return b; };
const encodings = [];
for (const v of [0n, 1n, 2n, p - 1n, p - 2n]) encodings.push(le32(v), withSign(le32(v)));
for (let k = 0n; k < 19n; k++) encodings.push(le32(p + k), withSign(le32(p + k)));
for (const s of seeds.slice(0, 6)) encodings.push(Keypair.fromSeed(fromHex(s)).publicKey.toBytes());
encodings.push(fromHex('26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05')); // order 8
encodings.push(fromHex('c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a')); // order 8
encodings.push(offCurve.toBytes());
for (let i = 0; i < 24; i++) encodings.push(sha256(`point ${i}`));
const decodes = (bytes, zip215) => {
  try { return ed25519.ExtendedPoint.fromHex(bytes, zip215); } catch { return null; }
};
const points = encodings.map((bytes) => {
  const point = decodes(bytes, true);
  const sign = (bytes[31] & 0x80) !== 0;
  return {
    hex: hex(bytes),
    web3IsOnCurve: PublicKey.isOnCurve(bytes),
    zip215: point !== null,
    accept: point !== null && !(point.x === 0n && sign),
  };
});

console.log(JSON.stringify({ evm, sol, sui, aptos, solSpecial, points }, null, 2));
