// A Sui GraphQL service on 127.0.0.1, for the Sui sender's tests.
//   node sui_peer.mjs <port>
// Answers POST /graphql with the schema @mysten/sui vendors from the real
// service, so a query with a field the service lacks fails validation as it
// would there. Every simulated or executed transaction is parsed with the
// SDK's BCS schema and must be a payment in pay_sui's layout; an execution's
// signature is verified with verifyTransactionSignature and its digest taken
// from the SDK. Coins keep versions, digests and balances; gas is charged by
// Sui's rules: the coin must hold the budget, the split runs against the
// balance less the budget, computation and storage must fit in the budget.
// Executing the bytes of an executed transaction again returns its effects,
// as the real service does.
//
// Control, POST /__control with {"op": ...}:
//   reset  {gasPrice, expect: {amount, budget}}   forget everything
//   mint   {owner, balance, type?, shared?}      a new coin -> {id, version, digest}
//   cue    {kind: "failure"|"reject", message, on?: "simulate"}
//                                                 the next execution (or simulation) fails that way
//   bump   {id}                                   another transaction moves the coin on
//   lag    {on}                                   reads show each coin one version behind
//   state                                         -> {coins, balances, transactions, executions, replays,
//                                                     simulations, queries, violations}
import http from 'node:http';
import fs from 'node:fs';
import { randomBytes } from 'node:crypto';
import { buildSchema, graphql, GraphQLError } from 'graphql';
import { bcs } from '@mysten/sui/bcs';
import { verifyTransactionSignature } from '@mysten/sui/verify';
import { TransactionDataBuilder } from '@mysten/sui/transactions';
import { normalizeSuiAddress, toBase58, fromBase64, toBase64 } from '@mysten/sui/utils';

const port = Number(process.argv[2]);
const schemaPath = new URL('node_modules/@mysten/sui/src/graphql/generated/latest/schema.graphql', import.meta.url);
const schema = buildSchema(fs.readFileSync(schemaPath, 'utf8'));

const SUI_COIN = `${normalizeSuiAddress('0x2')}::coin::Coin<${normalizeSuiAddress('0x2')}::sui::SUI>`;
// Gas as Sui charges a payment: computation units times the gas price, and
// the storage of every object written (the gas coin and each new coin, about
// 988,000 MIST each at Sui's storage price); 99% of the gas coin's old
// storage comes back as the rebate.
const computationUnits = (transfers) => 1000n + 20n * BigInt(transfers);
const COIN_STORAGE = 988_000n;
const GAS_COIN_REBATE = 978_120n;
// Sui's limit on the arguments of one command.
const MAX_ARGUMENTS = 511;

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
    replays: 0,
    simulations: 0,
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

// A payment as the sender must build it (pay_sui: SplitCoins(GasCoin, one
// amount per recipient), one TransferObjects per distinct recipient of the
// split coins at its places, identical pure values as one input); anything
// else is a fault of ours. -> faults, or {transfers: [{recipient, amount}], total, budget}
function checkPayment(tx, sender) {
  const v1 = tx.V1;
  const ptb = v1?.kind?.ProgrammableTransaction;
  if (!ptb) return ['not a programmable transaction'];
  const faults = [];
  const pure = ptb.inputs.map((input) => (input.Pure ? fromBase64(input.Pure.bytes) : null));
  if (pure.some((bytes) => bytes === null)) faults.push('an input is not pure');
  const seen = new Set(pure.filter(Boolean).map((bytes) => toBase64(bytes)));
  if (seen.size !== pure.length) faults.push('identical pure inputs are not shared');
  const pureAt = (arg, size) => (arg?.$kind === 'Input' && pure[arg.Input]?.length === size ? pure[arg.Input] : null);

  const [split, ...transfers] = ptb.commands;
  const amounts = split?.SplitCoins?.coin?.$kind === 'GasCoin' ? split.SplitCoins.amounts.map((a) => pureAt(a, 8)) : null;
  if (!amounts || amounts.length === 0 || amounts.some((a) => a === null)) {
    return [...faults, 'the first command is not SplitCoins(GasCoin, [u64 inputs])'];
  }
  if (amounts.length > MAX_ARGUMENTS) throw inputsError(`SizeLimitExceeded { limit: "max_arguments", value: ${amounts.length} }`);
  const paidTo = new Array(amounts.length).fill(null);
  const recipients = new Set();
  for (const command of transfers) {
    const to = command.TransferObjects ? pureAt(command.TransferObjects.address, 32) : null;
    if (!to) { faults.push('a command after the split is not TransferObjects to an address input'); continue; }
    const recipient = bcs.Address.parse(to);
    if (recipients.has(recipient)) faults.push(`${recipient} has more than one TransferObjects`);
    recipients.add(recipient);
    for (const object of command.TransferObjects.objects) {
      const [from, place] = object.NestedResult ?? [];
      if (from !== 0 || paidTo[place] !== null) { faults.push('a transferred object is not a split coin of its own'); continue; }
      paidTo[place] = recipient;
    }
  }
  if (paidTo.some((r) => r === null)) faults.push('a split coin is not transferred');
  if (v1.sender !== sender) faults.push('sender is not the signer');
  if (v1.gasData.owner !== v1.sender) faults.push('gas owner is not the sender');
  if (v1.gasData.payment.length !== 1) faults.push('payment is not one coin');
  if (v1.expiration.$kind !== 'None') faults.push('expiration is set');
  if (BigInt(v1.gasData.price) !== state.gasPrice) faults.push(`gas price ${v1.gasData.price} is not the reference price`);
  const budget = BigInt(v1.gasData.budget);
  const values = amounts.map((a) => BigInt(bcs.u64().parse(a)));
  for (const v of values) {
    if (state.expect.amount !== undefined && v !== BigInt(state.expect.amount)) faults.push(`amount ${v} is not ${state.expect.amount}`);
  }
  if (state.expect.budget !== undefined && budget !== BigInt(state.expect.budget)) faults.push(`budget ${budget} is not ${state.expect.budget}`);
  if (faults.length) return faults;
  return {
    transfers: values.map((amount, i) => ({ recipient: paidTo[i], amount })),
    total: values.reduce((a, b) => a + b, 0n),
    budget,
  };
}

// Parses and checks transaction bytes; `signer` is the sender for a simulation.
function parsePayment(bytes, signer) {
  let tx;
  try {
    tx = bcs.TransactionData.parse(bytes);
  } catch (e) {
    throw userInput(`Invalid BCS encoding in transaction data: ${e.message}`);
  }
  if (Buffer.compare(Buffer.from(bcs.TransactionData.serialize(tx).toBytes()), Buffer.from(bytes)) !== 0) {
    state.violations.push('transaction bytes are not canonical BCS');
  }
  const checked = checkPayment(tx, signer ?? tx.V1?.sender);
  if (Array.isArray(checked)) {
    state.violations.push(...checked);
    throw userInput(`Invalid argument: peer check failed: ${checked.join('; ')}`);
  }
  return { tx, checked };
}

// The gas coin the transaction names, checked as the validators check it.
function gasCoin(tx, checked, signer) {
  const ref = tx.V1.gasData.payment[0];
  const coin = state.coins.get(normalizeSuiAddress(ref.objectId));
  if (!coin) throw inputsError(`Could not find the referenced object ${ref.objectId} at version ${ref.version}`);
  if (BigInt(ref.version) !== coin.version || ref.digest !== coin.digest) {
    throw inputsError(`Object ID ${coin.id} Version ${ref.version} Digest ${ref.digest} is not available for consumption, current version: ${coin.version}`);
  }
  if (coin.shared || coin.owner !== signer || coin.type !== SUI_COIN) throw inputsError('Invalid Gas Object. Possibly not address-owned or possibly not a SUI coin');
  if (coin.balance < checked.budget) throw inputsError(`Balance of gas object ${coin.balance} is lower than the needed amount: ${checked.budget}`);
  return coin;
}

// What running the payment against the coin comes to, without changing anything.
function outcome(coin, checked, cued) {
  const { budget, total, transfers } = checked;
  const computation = computationUnits(transfers.length) * state.gasPrice;
  let failure = cued ?? null;
  // Sui sets the whole budget aside inside the gas coin while the commands run.
  if (!failure && total > coin.balance - budget) failure = 'Error in 1st command, Insufficient coin balance for operation.';
  if (!failure && computation + COIN_STORAGE * BigInt(transfers.length + 1) > budget) failure = 'Insufficient Gas.';
  const summary = failure === 'Insufficient Gas.'
    ? { computationCost: budget > COIN_STORAGE ? budget - COIN_STORAGE : 0n, storageCost: COIN_STORAGE, storageRebate: GAS_COIN_REBATE }
    : { computationCost: computation, storageCost: COIN_STORAGE * BigInt(failure ? 1 : transfers.length + 1), storageRebate: GAS_COIN_REBATE };
  return { failure, summary };
}

function effectsView(digest, coin, { failure, summary }) {
  return {
    digest,
    status: failure ? 'FAILURE' : 'SUCCESS',
    lamportVersion: Number(coin.version),
    executionError: failure ? { message: failure } : null,
    gasEffects: {
      gasObject: objectView(coin),
      gasSummary: {
        computationCost: Number(summary.computationCost),
        storageCost: Number(summary.storageCost),
        storageRebate: Number(summary.storageRebate),
        nonRefundableStorageFee: 0,
      },
    },
  };
}

function nextCue(on) {
  const at = state.cues.findIndex((c) => (c.on ?? 'execute') === on);
  return at < 0 ? null : state.cues.splice(at, 1)[0];
}

function simulateTransaction({ transaction }) {
  state.simulations++;
  const value = transaction?.bcs?.value;
  if (typeof value !== 'string') throw userInput('Invalid argument: only {"bcs": {"value": <Base64>}} is served here');
  const bytes = fromBase64(value);
  const { tx, checked } = parsePayment(bytes);
  const coin = gasCoin(tx, checked, normalizeSuiAddress(tx.V1.sender));
  const cue = nextCue('simulate');
  if (cue?.kind === 'reject') throw userInput(cue.message);
  const result = outcome(coin, checked, cue?.kind === 'failure' ? cue.message : null);
  return { effects: effectsView(TransactionDataBuilder.getDigestFromBytes(bytes), coin, result) };
}

async function executeTransaction({ transactionDataBcs, signatures }) {
  state.executions++;
  const bytes = fromBase64(transactionDataBcs);
  if (signatures.length !== 1) throw userInput(`Invalid argument: expected one signature, got ${signatures.length}`);
  let signer;
  try {
    signer = (await verifyTransactionSignature(bytes, signatures[0])).toSuiAddress();
  } catch (e) {
    throw userInput(`Invalid argument: Invalid user signature: Signature is not valid: ${e.message}`);
  }
  const digest = TransactionDataBuilder.getDigestFromBytes(bytes);
  const done = state.transactions.find((t) => t.digest === digest);
  if (done) {
    state.replays++;
    return { effects: done.effects };
  }
  const { tx, checked } = parsePayment(bytes, signer);
  const coin = gasCoin(tx, checked, signer);
  const cue = nextCue('execute');
  if (cue?.kind === 'reject') throw userInput(cue.message);

  const result = outcome(coin, checked, cue?.kind === 'failure' ? cue.message : null);
  const { summary } = result;
  coin.balance -= summary.computationCost + summary.storageCost - summary.storageRebate;
  if (!result.failure) {
    coin.balance -= checked.total;
    for (const { recipient, amount } of checked.transfers) mint({ owner: recipient, balance: amount, version: coin.version + 1n });
  }
  moveOn(coin, coin.version + 1n);
  const effects = effectsView(digest, coin, result);
  state.transactions.push({
    digest, sender: signer, recipients: checked.transfers.map((t) => t.recipient),
    amounts: checked.transfers.map((t) => String(t.amount)), budget: String(checked.budget),
    coin: coin.id, coinVersion: tx.V1.gasData.payment[0].version, status: effects.status, effects,
  });
  return { effects };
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
    return t ? { digest, effects: t.effects } : null;
  },
  simulateTransaction,
  executeTransaction,
};

function control(msg) {
  switch (msg.op) {
    case 'reset': reset(msg); return {};
    case 'mint': { const c = mint(msg); return { id: c.id, version: Number(c.version), digest: c.digest }; }
    case 'cue': state.cues.push({ kind: msg.kind, message: msg.message, on: msg.on }); return {};
    case 'bump': { const c = state.coins.get(normalizeSuiAddress(msg.id)); moveOn(c, c.version + 1n); return { version: Number(c.version) }; }
    case 'lag': state.lag = Boolean(msg.on); return {};
    case 'state': {
      const balances = {};
      for (const c of state.coins.values()) balances[c.owner] = String(totalBalance(c.owner));
      return {
        coins: [...state.coins.values()].map((c) => ({ id: c.id, owner: c.owner, balance: String(c.balance), version: Number(c.version), digest: c.digest })),
        balances,
        transactions: state.transactions,
        executions: state.executions, replays: state.replays, simulations: state.simulations,
        queries: state.queries, violations: state.violations,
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
