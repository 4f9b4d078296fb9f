// A Sui GraphQL service on 127.0.0.1, for the Sui sender's tests.
//   node sui_peer.mjs <port>
// Answers POST /graphql with the schema @mysten/sui vendors from the real
// service, so a query with a field the service lacks fails validation as it
// would there. Every executed transaction is parsed with the SDK's BCS schema,
// its signature verified with verifyTransactionSignature and its digest taken
// from the SDK; coins keep versions, digests and balances.
//
// Control, POST /__control with {"op": ...}:
//   reset  {gasPrice, expect: {amount, budget}}   forget everything
//   mint   {owner, balance, type?, shared?}      a new coin -> {id, version, digest}
//   cue    {kind: "failure"|"reject", message}   the next execution fails that way
//   bump   {id}                                   another transaction moves the coin on
//   lag    {on}                                   reads show each coin one version behind
//   state                                         -> {coins, balances, transactions, executions, queries, violations}
import http from 'node:http';
import fs from 'node:fs';
import { randomBytes } from 'node:crypto';
import { buildSchema, graphql, GraphQLError } from 'graphql';
import { bcs } from '@mysten/sui/bcs';
import { verifyTransactionSignature } from '@mysten/sui/verify';
import { TransactionDataBuilder } from '@mysten/sui/transactions';
import { normalizeSuiAddress, toBase58, fromBase64 } from '@mysten/sui/utils';

const port = Number(process.argv[2]);
const schemaPath = new URL('node_modules/@mysten/sui/src/graphql/generated/latest/schema.graphql', import.meta.url);
const schema = buildSchema(fs.readFileSync(schemaPath, 'utf8'));

const SUI_COIN = `${normalizeSuiAddress('0x2')}::coin::Coin<${normalizeSuiAddress('0x2')}::sui::SUI>`;
const COMPUTATION = 1_000_000n;   // per transaction, whatever the price
const STORAGE = 1_976_000n;
const REBATE = 978_120n;

let state;
function reset(opts = {}) {
  state = {
    gasPrice: BigInt(opts.gasPrice ?? 1000),
    expect: opts.expect ?? {},
    coins: new Map(),       // id -> {id, owner, balance, type, shared, version, digest, previous}
    cues: [],
    lag: false,
    transactions: [],
    executions: 0,
    queries: 0,
    violations: [],
  };
}
reset();

const newDigest = () => toBase58(randomBytes(32));
let nextId = 1;
function mint({ owner, balance, type = SUI_COIN, shared = false, version = 1 }) {
  const id = normalizeSuiAddress('0x' + (0x5000 + nextId++).toString(16) + randomBytes(8).toString('hex'));
  const coin = { id, owner: normalizeSuiAddress(owner), balance: BigInt(balance), type, shared, version: BigInt(version), digest: newDigest(), previous: null };
  state.coins.set(id, coin);
  return coin;
}
function moveOn(coin, version) {
  coin.previous = { version: coin.version, digest: coin.digest };
  coin.version = version;
  coin.digest = newDigest();
}

const userInput = (message) => new GraphQLError(message, { extensions: { code: 'BAD_USER_INPUT' } });
const inputsError = (err) => userInput(`Invalid argument: Transaction execution failed due to issues with transaction inputs, please review the errors and try again: ${err}.`);

function suiAddressArg(text) {
  if (typeof text !== 'string' || !/^0x[0-9a-fA-F]{1,64}$/.test(text)) throw userInput(`Invalid SuiAddress: ${text}`);
  return normalizeSuiAddress(text);
}

function objectView(coin, { asRead = false } = {}) {
  const shown = asRead && state.lag && coin.previous ? coin.previous : coin;
  return {
    __typename: 'Object',
    address: coin.id,
    version: Number(shown.version),
    digest: shown.digest,
    owner: coin.shared
      ? { __typename: 'Shared', initialSharedVersion: 1 }
      : { __typename: 'AddressOwner', address: { address: coin.owner } },
    asMoveObject: { contents: { type: { repr: coin.type }, json: { id: coin.id, balance: String(coin.balance) } } },
  };
}

function totalBalance(owner) {
  let total = 0n;
  for (const c of state.coins.values()) if (c.owner === owner && c.type === SUI_COIN && !c.shared) total += c.balance;
  return total;
}

// A transfer as the sender must build it; anything else is a fault of ours.
function checkShape(tx, sender) {
  const v1 = tx.V1;
  const ptb = v1?.kind?.ProgrammableTransaction;
  const faults = [];
  if (!ptb) return ['not a programmable transaction'];
  const [to, amount] = ptb.inputs;
  if (ptb.inputs.length !== 2 || !to?.Pure || !amount?.Pure) faults.push('inputs are not [Pure recipient, Pure amount]');
  const [split, transfer] = ptb.commands;
  const splitOk = ptb.commands.length === 2 && split?.SplitCoins?.coin?.$kind === 'GasCoin' &&
    split.SplitCoins.amounts.length === 1 && split.SplitCoins.amounts[0].Input === 1;
  const transferOk = transfer?.TransferObjects?.objects.length === 1 && transfer.TransferObjects.objects[0].$kind === 'Result' &&
    transfer.TransferObjects.objects[0].Result === 0 && transfer.TransferObjects.address.Input === 0;
  if (!splitOk || !transferOk) faults.push('commands are not SplitCoins(GasCoin,[Input(1)]), TransferObjects([Result(0)],Input(0))');
  if (v1.sender !== sender) faults.push('sender is not the signer');
  if (v1.gasData.owner !== sender) faults.push('gas owner is not the sender');
  if (v1.gasData.payment.length !== 1) faults.push('payment is not one coin');
  if (v1.expiration.$kind !== 'None') faults.push('expiration is set');
  if (BigInt(v1.gasData.price) !== state.gasPrice) faults.push(`gas price ${v1.gasData.price} is not the reference price`);
  const recipientBytes = to?.Pure ? fromBase64(to.Pure.bytes) : new Uint8Array();
  const amountBytes = amount?.Pure ? fromBase64(amount.Pure.bytes) : new Uint8Array();
  if (recipientBytes.length !== 32) faults.push('recipient is not 32 bytes');
  if (amountBytes.length !== 8) faults.push('amount is not a u64');
  const parsed = {
    recipient: recipientBytes.length === 32 ? bcs.Address.parse(recipientBytes) : null,
    amount: amountBytes.length === 8 ? BigInt(bcs.u64().parse(amountBytes)) : null,
    budget: BigInt(v1.gasData.budget),
  };
  if (state.expect.amount !== undefined && parsed.amount !== BigInt(state.expect.amount)) faults.push(`amount ${parsed.amount} is not ${state.expect.amount}`);
  if (state.expect.budget !== undefined && parsed.budget !== BigInt(state.expect.budget)) faults.push(`budget ${parsed.budget} is not ${state.expect.budget}`);
  return faults.length ? faults : parsed;
}

async function executeTransaction({ transactionDataBcs, signatures }) {
  state.executions++;
  const bytes = fromBase64(transactionDataBcs);
  let tx;
  try {
    tx = bcs.TransactionData.parse(bytes);
  } catch (e) {
    throw userInput(`Invalid BCS encoding in transaction data: ${e.message}`);
  }
  if (Buffer.compare(Buffer.from(bcs.TransactionData.serialize(tx).toBytes()), Buffer.from(bytes)) !== 0) {
    state.violations.push('transaction bytes are not canonical BCS');
  }
  if (signatures.length !== 1) throw userInput(`Invalid argument: expected one signature, got ${signatures.length}`);
  let signer;
  try {
    signer = (await verifyTransactionSignature(bytes, signatures[0])).toSuiAddress();
  } catch (e) {
    throw userInput(`Invalid argument: Invalid user signature: Signature is not valid: ${e.message}`);
  }
  const checked = checkShape(tx, signer);
  if (Array.isArray(checked)) {
    state.violations.push(...checked);
    throw userInput(`Invalid argument: peer check failed: ${checked.join('; ')}`);
  }

  const ref = tx.V1.gasData.payment[0];
  const coin = state.coins.get(normalizeSuiAddress(ref.objectId));
  if (!coin) throw inputsError(`Could not find the referenced object ${ref.objectId} at version ${ref.version}`);
  if (BigInt(ref.version) !== coin.version || ref.digest !== coin.digest) {
    throw inputsError(`Object ID ${coin.id} Version ${ref.version} Digest ${ref.digest} is not available for consumption, current version: ${coin.version}`);
  }
  if (coin.shared || coin.owner !== signer || coin.type !== SUI_COIN) throw inputsError('Invalid Gas Object. Possibly not address-owned or possibly not a SUI coin');
  const budget = checked.budget;
  if (coin.balance < budget) throw inputsError(`Balance of gas object ${coin.balance} is lower than the needed amount: ${budget}`);

  const cue = state.cues.shift();
  if (cue?.kind === 'reject') throw userInput(cue.message);

  const digest = TransactionDataBuilder.getDigestFromBytes(bytes);
  const gasUsed = COMPUTATION + STORAGE - REBATE;
  let failure = cue?.kind === 'failure' ? cue.message : null;
  // Sui sets the whole budget aside inside the gas coin while the commands run.
  if (!failure && checked.amount > coin.balance - budget) failure = 'Error in 1st command, Insufficient coin balance for operation.';
  coin.balance -= gasUsed;
  if (!failure) {
    coin.balance -= checked.amount;
    mint({ owner: checked.recipient, balance: checked.amount, version: coin.version + 1n });
  }
  moveOn(coin, coin.version + 1n);
  state.transactions.push({
    digest, sender: signer, recipient: checked.recipient, amount: String(checked.amount), budget: String(budget),
    coin: coin.id, coinVersion: ref.version, status: failure ? 'FAILURE' : 'SUCCESS',
  });
  return {
    effects: {
      digest,
      status: failure ? 'FAILURE' : 'SUCCESS',
      lamportVersion: Number(coin.version),
      executionError: failure ? { message: failure } : null,
      gasEffects: {
        gasObject: objectView(coin),
        gasSummary: { computationCost: Number(COMPUTATION), storageCost: Number(STORAGE), storageRebate: Number(REBATE), nonRefundableStorageFee: 0 },
      },
    },
  };
}

const root = {
  object: ({ address }) => {
    const coin = state.coins.get(suiAddressArg(address));
    return coin ? objectView(coin, { asRead: true }) : null;
  },
  address: ({ address }) => {
    const owner = suiAddressArg(address);
    return {
      address: owner,
      balance: ({ coinType }) => {
        if (normalizeSuiAddress(coinType.split('::')[0]) !== normalizeSuiAddress('0x2') || !coinType.endsWith('::sui::SUI')) return { totalBalance: '0' };
        return { coinType: { repr: `${normalizeSuiAddress('0x2')}::sui::SUI` }, totalBalance: String(totalBalance(owner)) };
      },
    };
  },
  epoch: () => ({ epochId: 7, referenceGasPrice: String(state.gasPrice) }),
  transaction: ({ digest }) => {
    const t = state.transactions.find((x) => x.digest === digest);
    return t ? { digest, effects: { digest, status: t.status } } : null;
  },
  executeTransaction,
};

function control(msg) {
  switch (msg.op) {
    case 'reset': reset(msg); return {};
    case 'mint': { const c = mint(msg); return { id: c.id, version: Number(c.version), digest: c.digest }; }
    case 'cue': state.cues.push({ kind: msg.kind, message: msg.message }); return {};
    case 'bump': { const c = state.coins.get(normalizeSuiAddress(msg.id)); moveOn(c, c.version + 1n); return { version: Number(c.version) }; }
    case 'lag': state.lag = Boolean(msg.on); return {};
    case 'state': {
      const balances = {};
      for (const c of state.coins.values()) balances[c.owner] = String(totalBalance(c.owner));
      return {
        coins: [...state.coins.values()].map((c) => ({ id: c.id, owner: c.owner, balance: String(c.balance), version: Number(c.version), digest: c.digest })),
        balances, transactions: state.transactions, executions: state.executions, queries: state.queries, violations: state.violations,
      };
    }
    default: throw new Error(`unknown op ${msg.op}`);
  }
}

function reply(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

http.createServer((req, res) => {
  let text = '';
  req.setEncoding('utf8');
  req.on('data', (chunk) => { text += chunk; });
  req.on('end', async () => {
    try {
      const msg = JSON.parse(text);
      if (req.url === '/__control') return reply(res, 200, control(msg));
      if (req.method !== 'POST' || req.url !== '/graphql') return reply(res, 404, { errors: [{ message: 'not found' }] });
      if (req.headers['content-type'] !== 'application/json') return reply(res, 415, { errors: [{ message: 'content type' }] });
      state.queries++;
      const result = await graphql({ schema, source: msg.query, variableValues: msg.variables, rootValue: root });
      reply(res, 200, result);
    } catch (e) {
      reply(res, 400, { errors: [{ message: String(e.message ?? e) }] });
    }
  });
}).listen(port, '127.0.0.1');
