// Writes tests/fixtures/aptos_bcs.json: batch-transfer transactions built,
// signed and hashed by @aptos-labs/ts-sdk, and the balance view request body.
// Run: node aptos_fixture.mjs > ../fixtures/aptos_bcs.json
import {
  Account, AccountAddress, AccountAuthenticatorEd25519, ChainId, Ed25519PrivateKey, Ed25519Signature, EntryFunction,
  Identifier, ModuleId, MoveVector, RawTransaction, Serializer, SignedTransaction, SimpleTransaction,
  TransactionAuthenticatorEd25519, TransactionPayloadEntryFunction, parseTypeTag,
  generateSigningMessageForTransaction, generateUserTransactionHash,
} from '@aptos-labs/ts-sdk';

const hex = (b) => Buffer.from(b).toString('hex');
const seedOf = (byte) => '0x' + byte.toString(16).padStart(2, '0').repeat(32);
const addressOf = (i) => '0x' + ((BigInt(i) * 0x9e3779b97f4a7c15f39cc0605cedc8341082276bf3a27251f86c6a11d0c18e95n) % (1n << 256n))
  .toString(16).padStart(64, '0');

const cases = [
  { name: 'three recipients, short and long forms', seed: 0x09, seq: 5n, recipients: ['0x1', '0x2', addressOf(7)],
    amount: 1000n, maxGas: 2000n, price: 100n, expiration: 1700000000n, chainId: 1 },
  { name: 'one recipient, largest amount and figures', seed: 0x42, seq: 18446744073709551615n, recipients: [addressOf(3)],
    amount: 18446744073709551615n, maxGas: 18446744073709551615n, price: 18446744073709551615n,
    expiration: 18446744073709551615n, chainId: 255 },
  { name: 'two-byte vector lengths (130 recipients)', seed: 0xa7, seq: 128n,
    recipients: Array.from({ length: 130 }, (_, i) => addressOf(i + 1)), amount: 1n, maxGas: 0n, price: 0n,
    expiration: 1800000300n, chainId: 4 },
];

const out = cases.map((c) => {
  const account = Account.fromPrivateKey({ privateKey: new Ed25519PrivateKey(seedOf(c.seed)) });
  const recipients = c.recipients.map((r) => AccountAddress.from(r));
  const payload = new TransactionPayloadEntryFunction(new EntryFunction(
    new ModuleId(AccountAddress.ONE, new Identifier('aptos_account')), new Identifier('batch_transfer'), [],
    [new MoveVector(recipients), MoveVector.U64(recipients.map(() => c.amount))]));
  const raw = new RawTransaction(account.accountAddress, c.seq, payload, c.maxGas, c.price, c.expiration, new ChainId(c.chainId));
  const txn = new SimpleTransaction(raw);
  const auth = account.signTransactionWithAuthenticator(txn);
  const signed = new SignedTransaction(raw, new TransactionAuthenticatorEd25519(auth.public_key, auth.signature));
  const zero = new SignedTransaction(raw, new TransactionAuthenticatorEd25519(auth.public_key, new Ed25519Signature(new Uint8Array(64))));
  return {
    name: c.name,
    seed: seedOf(c.seed).slice(2),
    sender: account.accountAddress.toStringLong(),
    sequenceNumber: String(c.seq),
    recipients: c.recipients,
    amount: String(c.amount),
    maxGasAmount: String(c.maxGas),
    gasUnitPrice: String(c.price),
    expiration: String(c.expiration),
    chainId: c.chainId,
    rawTransaction: hex(raw.bcsToBytes()),
    signingMessage: hex(generateSigningMessageForTransaction(txn)),
    signedTransaction: hex(signed.bcsToBytes()),
    simulationTransaction: hex(zero.bcsToBytes()),
    hash: generateUserTransactionHash({ transaction: txn, senderAuthenticator: new AccountAuthenticatorEd25519(auth.public_key, auth.signature) }),
  };
});

// 0x1::coin::balance<0x1::aptos_coin::AptosCoin>(owner), as the SDK posts it to /view.
const views = [addressOf(11), '0x1'].map((owner) => {
  const s = new Serializer();
  new EntryFunction(new ModuleId(AccountAddress.ONE, new Identifier('coin')), new Identifier('balance'),
    [parseTypeTag('0x1::aptos_coin::AptosCoin')], [AccountAddress.from(owner)]).serialize(s);
  return { owner: AccountAddress.from(owner).toStringLong(), body: hex(s.toUint8Array()) };
});

console.log(JSON.stringify({ transactions: out, views }, null, 1));
