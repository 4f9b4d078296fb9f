// An Aptos node REST API under /v1 whose checks are made by @aptos-labs/ts-sdk:
// every signed transaction is deserialized by the SDK, its signature (zero for
// a simulation, valid for a submission), sender, sequence number, payload,
// chain id and expiry are checked, and its hash is the SDK's. Submitted
// transactions wait in a mempool as a node's do: consecutive sequence numbers
// from the committed one (at most 100 of one account; a gap is parked until it
// is filled or expires), committed in sequence order to an in-memory ledger,
// dropped once the ledger's time passes their expiration. A simulation runs
// at the committed sequence number only, and fails (success false) as the
// node's would when the balance cannot cover the transfers and the gas.
//   node aptos_peer.mjs <port> [chainId]
// Control paths (outside /v1):
//   POST /control/fund   {"address": "0x..", "octas": "123"}   set a balance
//   POST /control/cue    {...}  merge cues:
//        pendingMs        a submitted transaction commits no sooner than this long after
//                         submission, and after the one before it (-1: never)
//        expireAfterMs    a submitted transaction still uncommitted this long after
//                         submission expires: the ledger's time moves past its expiration
//        discardSequence  the first transaction submitted at this sequence number is
//                         taken, then discarded when its turn comes (never committed,
//                         the sequence number stays free; the later ones wait behind it)
//        failVmStatus     the next committed transaction fails with this vm_status
//        gasBase, gasPerRecipient, gasPerNewRecipient, gasUnitPrice, maxGasAmount
//                         the gas: base + per recipient + per recipient never credited
//                         before (its store is created), at that unit price; the most
//                         gas the sender's balance allows as the simulation reports it
//        errors           [{"route": "...", "status": 500, "body": {...}, "times": 1, "skip": 0}]
//                         the first `skip` requests of the route pass, the next `times` fail
//                         routes: ledger, account, view, simulate, submit, by_hash
//        viewReply        raw JSON text answered to the balance view
//        simulateReply    raw JSON text answered to a (checked) simulation
//        accountNotFound404  answer never-used accounts with 404 instead of seq 0
//        submitHash       answer the next submission with this hash
//   GET  /control/state  {"requests": [...], "committed": [...], "violations": [...], "balances": {...},
//                         "mostUncommitted": n}  (the most transactions of one account
//                         the mempool held at once)
//   POST /control/clear  forget the recorded requests
//   POST /control/reset  back to the state at start (one peer can serve many tests)
import http from 'node:http';
import {
  AccountAddress, Deserializer, EntryFunction, SignedTransaction, SimpleTransaction,
  TransactionAuthenticatorEd25519, TransactionPayloadEntryFunction, AccountAuthenticatorEd25519,
  generateSigningMessageForTransaction, generateUserTransactionHash,
} from '@aptos-labs/ts-sdk';

const port = Number(process.argv[2]);
const chainId = Number(process.argv[3] ?? 4);
const signedType = 'application/x.aptos.signed_transaction+bcs';
const viewType = 'application/x.aptos.view_function+bcs';
const simulateQuery = 'estimate_gas_unit_price=true&estimate_max_gas_amount=true';
const mempoolCapacity = 100;    // uncommitted transactions of one account
const maxGasUnits = 2000000n;   // the protocol's ceiling on max_gas_amount
const shortBalance = 'Move abort in 0x1::fungible_asset: EINSUFFICIENT_BALANCE(0x10004): Not enough balance';

const accounts = new Map();  // long address -> { balance: bigint, seq: bigint, used: bool, pool: Map<seq, entry> }
const txns = new Map();      // hash -> committed transaction JSON
const pending = new Map();   // hash -> mempool entry
const signedAt = new Map();  // "sender:seq" -> [{ hash, expiration }] every transaction ever taken
const discarded = new Set(); // hashes discarded once: the same bytes are discarded again
const credited = new Set();  // addresses that hold a store: funded or paid before
const committed = [];
const requests = [];
const violations = [];
const defaultCues = () => ({ pendingMs: 0, gasBase: 10, gasPerRecipient: 5, gasPerNewRecipient: 0, gasUnitPrice: 100,
  maxGasAmount: 200000, errors: [] });
let cues = defaultCues();
let ledgerVersion = 100n;
let ledgerAheadUs = 0n;  // how far the ledger's clock runs ahead of this machine's
let mostUncommitted = 0;
const ledgerMicros = () => BigInt(Date.now()) * 1000n + ledgerAheadUs;
const ledgerSeconds = () => ledgerMicros() / 1_000_000n;

const account = (addr) => {
  if (!accounts.has(addr)) accounts.set(addr, { balance: 0n, seq: 0n, used: false, pool: new Map() });
  return accounts.get(addr);
};
const longAddress = (a) => AccountAddress.from(a).toStringLong();

class Refusal extends Error {
  constructor(status, message, errorCode = 'invalid_input', vmErrorCode = null) {
    super(message);
    Object.assign(this, { status, errorCode, vmErrorCode });
  }
}
// A fault in what the client sent: recorded, and answered as the node would.
function refuse(message, status = 400, errorCode = 'invalid_input', vmErrorCode = null) {
  violations.push(message);
  throw new Refusal(status, message, errorCode, vmErrorCode);
}
// What the node refuses of a well-made transaction: answered, not a fault.
function invalid(code, vmErrorCode) {
  throw new Refusal(400, `Invalid transaction: Type: Validation Code: ${code}`, 'vm_error', vmErrorCode);
}

function send(res, status, value, headers = {}) {
  const body = typeof value === 'string' ? value : JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), ...headers });
  res.end(body);
}

function cuedError(route) {
  const i = cues.errors.findIndex((e) => e.route === route && (e.times ?? 1) > 0);
  if (i < 0) return null;
  const e = cues.errors[i];
  if ((e.skip ?? 0) > 0) { e.skip -= 1; return null; }
  e.times = (e.times ?? 1) - 1;
  return e;
}

function readVector(bytes, readItem) {
  const d = new Deserializer(bytes);
  const n = d.deserializeUleb128AsU32();
  const items = [];
  for (let i = 0; i < n; i++) items.push(readItem(d));
  if (d.remaining() !== 0) refuse('argument has trailing bytes');
  return items;
}

// Deserializes and checks a signed batch transfer; returns its parts.
function checkSigned(body, simulation) {
  let signed;
  try {
    const d = new Deserializer(body);
    signed = SignedTransaction.deserialize(d);
    if (d.remaining() !== 0) refuse('signed transaction has trailing bytes');
  } catch (e) {
    if (e instanceof Refusal) throw e;
    refuse(`cannot deserialize signed transaction: ${e.message}`);
  }
  const raw = signed.raw_txn;
  const auth = signed.authenticator;
  if (!(auth instanceof TransactionAuthenticatorEd25519)) refuse('authenticator is not Ed25519');
  const sender = raw.sender.toStringLong();
  if (auth.public_key.authKey().derivedAddress().toStringLong() !== sender) refuse('sender is not the public key\'s account');
  const acct = account(sender);
  if (raw.chain_id.chainId !== chainId) refuse(`chain id ${raw.chain_id.chainId}, expected ${chainId}`);
  // The expiration is judged by the ledger's clock.
  const now = ledgerSeconds();
  if (raw.expiration_timestamp_secs < now + 50n || raw.expiration_timestamp_secs > now + 70n) {
    refuse(`expiration ${raw.expiration_timestamp_secs} is not about ledger time ${now} + 60 s`);
  }
  if (!(raw.payload instanceof TransactionPayloadEntryFunction)) refuse('payload is not an entry function');
  const f = raw.payload.entryFunction;
  const name = `${f.module_name.address.toString()}::${f.module_name.name.identifier}::${f.function_name.identifier}`;
  if (name !== '0x1::aptos_account::batch_transfer') refuse(`payload calls ${name}`);
  if (f.type_args.length !== 0 || f.args.length !== 2) refuse('batch_transfer takes no type arguments and two arguments');
  const recipients = readVector(f.args[0].value.value, (d) => AccountAddress.deserialize(d).toStringLong());
  const amounts = readVector(f.args[1].value.value, (d) => d.deserializeU64());
  if (recipients.length === 0 || recipients.length !== amounts.length) refuse('recipients and amounts differ in length');

  const sig = auth.signature.toUint8Array();
  if (simulation) {
    if (sig.some((b) => b !== 0)) refuse('Simulated transactions must not have a valid signature');
    if (raw.max_gas_amount !== 0n || raw.gas_unit_price !== 0n) refuse('simulation carries gas figures');
  } else {
    const message = generateSigningMessageForTransaction(new SimpleTransaction(raw));
    if (!auth.public_key.verifySignature({ message, signature: auth.signature })) {
      refuse('Invalid transaction: Type: Validation Code: INVALID_SIGNATURE', 400, 'vm_error', 1);
    }
    if (raw.gas_unit_price !== BigInt(cues.gasUnitPrice)) {
      refuse(`gas unit price ${raw.gas_unit_price}, the simulation gave ${cues.gasUnitPrice}`);
    }
    const cap = cues.maxGasAmount === 0 ? maxGasUnits : BigInt(cues.maxGasAmount);
    if (raw.max_gas_amount > cap) refuse(`max gas ${raw.max_gas_amount} above the simulation's maximum ${cap}`);
  }
  const hash = generateUserTransactionHash({
    transaction: new SimpleTransaction(raw),
    senderAuthenticator: new AccountAuthenticatorEd25519(auth.public_key, auth.signature),
  });
  const total = amounts.reduce((a, b) => a + b, 0n);
  return { raw, sender, acct, recipients, amounts, total, hash };
}

function gasUsed(recipients) {
  const created = recipients.filter((r) => !credited.has(r)).length;
  return BigInt(cues.gasBase + cues.gasPerRecipient * recipients.length + cues.gasPerNewRecipient * created);
}

function userTransaction(t, success, vmStatus, gas) {
  return {
    type: 'user_transaction', version: String(ledgerVersion++), hash: t.hash, sender: t.sender,
    sequence_number: String(t.raw.sequence_number), success, vm_status: vmStatus,
    gas_used: String(gas), gas_unit_price: String(t.raw.gas_unit_price), max_gas_amount: String(t.raw.max_gas_amount),
    expiration_timestamp_secs: String(t.raw.expiration_timestamp_secs),
  };
}

function pendingTransaction(t) {
  return { type: 'pending_transaction', hash: t.hash, sender: t.sender,
    sequence_number: String(t.raw.sequence_number), max_gas_amount: String(t.raw.max_gas_amount),
    gas_unit_price: String(t.raw.gas_unit_price), expiration_timestamp_secs: String(t.raw.expiration_timestamp_secs) };
}

// The prologue of a simulation admits the committed sequence number only.
function simulate(body) {
  const t = checkSigned(body, true);
  const gas = gasUsed(t.recipients);
  const price = BigInt(cues.gasUnitPrice);
  const maxGas = BigInt(cues.maxGasAmount);
  const seq = t.raw.sequence_number;
  let [ok, vmStatus] = [t.acct.balance >= t.total + gas * price, 'Executed successfully'];
  if (seq !== t.acct.seq) {
    if (seq > t.acct.seq) violations.push(`simulation at sequence number ${seq}, ahead of the committed ${t.acct.seq}`);
    [ok, vmStatus] = [false, `Transaction Executed and Committed with Error SEQUENCE_NUMBER_TOO_${seq < t.acct.seq ? 'OLD' : 'NEW'}`];
  } else if (!ok) {
    vmStatus = shortBalance;
  }
  const simulated = { ...t, raw: { ...t.raw, gas_unit_price: price, max_gas_amount: maxGas } };
  return [userTransaction(simulated, ok, vmStatus, gas)];
}

function remove(entry) {
  entry.t.acct.pool.delete(entry.t.raw.sequence_number);
  pending.delete(entry.t.hash);
}

// Executes the transaction at the head of its account's queue.
function execute(entry) {
  const t = entry.t;
  const acct = t.acct;
  const maxFee = t.raw.max_gas_amount * t.raw.gas_unit_price;
  remove(entry);
  // Discarded: nothing runs, the sequence number stays free.
  if (entry.doomed) discarded.add(t.hash);
  if (entry.doomed || acct.balance < maxFee) return;
  let gas = gasUsed(t.recipients);
  let [success, vmStatus] = [true, 'Executed successfully'];
  if (gas > t.raw.max_gas_amount) {
    [success, vmStatus, gas] = [false, 'Out of gas', t.raw.max_gas_amount];
  } else if (cues.failVmStatus) {
    [success, vmStatus] = [false, cues.failVmStatus];
    delete cues.failVmStatus;
  } else if (acct.balance < t.total + gas * t.raw.gas_unit_price) {
    [success, vmStatus] = [false, shortBalance];
  }
  acct.balance -= gas * t.raw.gas_unit_price;
  acct.seq += 1n;
  acct.used = true;
  if (success) {
    acct.balance -= t.total;
    t.recipients.forEach((r, i) => { account(r).balance += t.amounts[i]; credited.add(r); });
  }
  txns.set(t.hash, userTransaction(t, success, vmStatus, gas));
  committed.push({ hash: t.hash, sender: t.sender, sequence_number: String(t.raw.sequence_number),
    recipients: t.recipients, amounts: t.amounts.map(String), success, vm_status: vmStatus });
}

// The mempool's clock work: expiries, then each account's queue in sequence order.
function pump() {
  const now = Date.now();
  for (const entry of pending.values()) {
    if (now < entry.expireAt) continue;
    const past = (entry.t.raw.expiration_timestamp_secs + 1n) * 1_000_000n - BigInt(now) * 1000n;
    if (past > ledgerAheadUs) ledgerAheadUs = past;
  }
  for (const entry of [...pending.values()]) {
    if (entry.t.raw.expiration_timestamp_secs <= ledgerSeconds()) remove(entry);
  }
  for (const acct of new Set([...pending.values()].map((e) => e.t.acct))) {
    for (let head = acct.pool.get(acct.seq); head && now >= head.readyAt; head = acct.pool.get(acct.seq)) {
      execute(head);
    }
  }
}
setInterval(pump, 5);

// Every transaction taken so far for the same sequence number must be past
// its expiration or be this one: a different one signed over a number still
// in use could commit in its place.
function checkNotResigned(t) {
  const key = `${t.sender}:${t.raw.sequence_number}`;
  const earlier = signedAt.get(key) ?? [];
  for (const e of earlier) {
    if (e.hash !== t.hash && (txns.has(e.hash) || e.expiration > ledgerSeconds())) {
      violations.push(`sequence number ${t.raw.sequence_number} signed again (${t.hash}) while ${e.hash} may still be used`);
    }
  }
  if (!earlier.some((e) => e.hash === t.hash)) signedAt.set(key, [...earlier, { hash: t.hash, expiration: t.raw.expiration_timestamp_secs }]);
}

function submit(body) {
  const t = checkSigned(body, false);
  checkNotResigned(t);
  const acct = t.acct;
  const seq = t.raw.sequence_number;
  const answer = () => {
    const hash = cues.submitHash ?? t.hash;
    delete cues.submitHash;
    return { ...pendingTransaction(t), hash };
  };
  if (pending.has(t.hash)) return answer();  // the same bytes again: already taken
  if (seq < acct.seq) invalid('SEQUENCE_NUMBER_TOO_OLD', 3);
  if (t.raw.expiration_timestamp_secs <= ledgerSeconds()) invalid('TRANSACTION_EXPIRED', 6);
  if (acct.balance < t.raw.max_gas_amount * t.raw.gas_unit_price) invalid('INSUFFICIENT_BALANCE_FOR_TRANSACTION_FEE', 5);
  if (acct.pool.has(seq)) throw new Refusal(400, 'Mempool submission error: InvalidUpdate', 'invalid_transaction_update');
  if (acct.pool.size >= mempoolCapacity || seq >= acct.seq + BigInt(mempoolCapacity)) {
    throw new Refusal(507, 'Mempool is full', 'mempool_is_full');
  }
  const now = Date.now();
  const cuedDiscard = cues.discardSequence !== undefined && BigInt(cues.discardSequence) === BigInt(seq);
  const entry = {
    t, readyAt: cues.pendingMs < 0 ? Infinity : now + cues.pendingMs,
    expireAt: cues.expireAfterMs === undefined ? Infinity : now + cues.expireAfterMs,
    doomed: discarded.has(t.hash) || cuedDiscard,
  };
  if (entry.doomed) delete cues.discardSequence;
  acct.pool.set(seq, entry);
  pending.set(t.hash, entry);
  mostUncommitted = Math.max(mostUncommitted, acct.pool.size);
  pump();
  return answer();
}

function view(body) {
  let f;
  try {
    const d = new Deserializer(body);
    f = EntryFunction.deserialize(d);
    if (d.remaining() !== 0) refuse('view request has trailing bytes');
  } catch (e) {
    if (e instanceof Refusal) throw e;
    refuse(`cannot deserialize view request: ${e.message}`);
  }
  const name = `${f.module_name.address.toString()}::${f.module_name.name.identifier}::${f.function_name.identifier}`;
  if (name !== '0x1::coin::balance') refuse(`view of ${name}`);
  if (f.type_args.length !== 1 || f.type_args[0].toString() !== '0x1::aptos_coin::AptosCoin') refuse('balance view without AptosCoin');
  if (f.args.length !== 1 || f.args[0].value.value.length !== 32) refuse('balance view takes one address');
  if (cues.viewReply !== undefined) return cues.viewReply;
  const owner = AccountAddress.from(f.args[0].value.value).toStringLong();
  return [String(account(owner).balance)];
}

function lookUp(hash, res) {
  if (txns.has(hash)) return send(res, 200, txns.get(hash));
  if (pending.has(hash)) return send(res, 200, pendingTransaction(pending.get(hash).t));
  send(res, 404, { message: `Transaction not found by Transaction hash(${hash})`, error_code: 'transaction_not_found', vm_error_code: null });
}

function route(req, path, query, body, res) {
  if (req.method === 'GET' && (path === '/v1' || path === '/v1/')) {
    return send(res, 200, { chain_id: chainId, epoch: '1', ledger_version: String(ledgerVersion), oldest_ledger_version: '0',
      ledger_timestamp: String(ledgerMicros()), node_role: 'full_node', oldest_block_height: '0', block_height: '10', git_hash: 'peer' },
    { 'set-cookie': 'aptos_peer_session=s1; Path=/' });
  }
  let m = path.match(/^\/v1\/accounts\/([^/]+)$/);
  if (req.method === 'GET' && m) {
    if (!/^0x[0-9a-f]{64}$/.test(m[1])) refuse(`account path ${m[1]} is not 0x and 64 lower-case digits`);
    const a = account(m[1]);
    if (cues.accountNotFound404 && !a.used) {
      return send(res, 404, { message: `Account not found by Address(${m[1]}) and Ledger version(${ledgerVersion})`, error_code: 'account_not_found', vm_error_code: null });
    }
    return send(res, 200, { sequence_number: String(a.seq), authentication_key: m[1] });
  }
  const needType = (t) => { if (req.headers['content-type'] !== t) refuse(`content type ${req.headers['content-type']}, expected ${t}`, 415, 'unsupported_media_type'); };
  if (req.method === 'POST' && path === '/v1/view') { needType(viewType); return send(res, 200, view(body)); }
  if (req.method === 'POST' && path === '/v1/transactions/simulate') {
    needType(signedType);
    if (query !== simulateQuery) refuse(`simulate query "${query}"`);
    const simulated = simulate(body);
    return send(res, 200, cues.simulateReply ?? simulated);
  }
  if (req.method === 'POST' && path === '/v1/transactions') { needType(signedType); return send(res, 202, submit(body)); }
  m = path.match(/^\/v1\/transactions\/by_hash\/([^/]+)$/);
  if (req.method === 'GET' && m) return lookUp(m[1], res);
  refuse(`no route ${req.method} ${path}`, 404, 'web_framework_error');
}

const routeName = (method, path) => {
  if (path === '/v1' || path === '/v1/') return 'ledger';
  if (path.startsWith('/v1/accounts/')) return 'account';
  if (path === '/v1/view') return 'view';
  if (path === '/v1/transactions/simulate') return 'simulate';
  if (path === '/v1/transactions') return 'submit';
  if (path.startsWith('/v1/transactions/by_hash/')) return 'by_hash';
  return 'other';
};

function control(req, path, body, res) {
  if (path === '/control/fund') {
    const { address, octas } = JSON.parse(body.toString());
    account(longAddress(address)).balance = BigInt(octas);
    credited.add(longAddress(address));
    return send(res, 200, {});
  }
  if (path === '/control/cue') { cues = { ...cues, ...JSON.parse(body.toString()) }; return send(res, 200, {}); }
  if (path === '/control/clear') { requests.length = 0; return send(res, 200, {}); }
  if (path === '/control/reset') {
    for (const c of [accounts, txns, pending, signedAt, discarded, credited]) c.clear();
    for (const l of [committed, requests, violations]) l.length = 0;
    cues = defaultCues();
    ledgerAheadUs = 0n;
    mostUncommitted = 0;
    return send(res, 200, {});
  }
  if (path === '/control/state') {
    const balances = Object.fromEntries([...accounts].map(([a, v]) => [a, String(v.balance)]));
    return send(res, 200, { requests, committed, violations, balances, mostUncommitted });
  }
  send(res, 404, {});
}
http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    const [path, query = ''] = req.url.split('?');
    if (path.startsWith('/control/')) return control(req, path, body, res);
    const name = routeName(req.method, path);
    requests.push({ method: req.method, route: name, url: req.url, client: req.headers['x-aptos-client'] ?? null,
      contentType: req.headers['content-type'] ?? null, cookie: req.headers.cookie ?? null });
    try {
      if (!req.headers['x-aptos-client']) refuse('request without X-Aptos-Client');
      const e = cuedError(name);
      if (e) return send(res, e.status, e.body ?? { message: 'cued failure', error_code: 'internal_error', vm_error_code: null });
      route(req, path, query, new Uint8Array(body), res);
    } catch (e) {
      if (!(e instanceof Refusal)) {
        violations.push(`peer failure: ${e.stack}`);
        return send(res, 500, { message: e.message, error_code: 'internal_error', vm_error_code: null });
      }
      send(res, e.status, { message: e.message, error_code: e.errorCode, vm_error_code: e.vmErrorCode });
    }
  });
}).listen(port, '127.0.0.1');
