// An Aptos node REST API under /v1 whose checks are made by @aptos-labs/ts-sdk:
// every signed transaction is deserialized by the SDK, its signature (zero for
// a simulation, valid for a submission), sender, sequence number, payload,
// chain id and expiry are checked, and its hash is the SDK's. Transfers are
// applied to an in-memory ledger. A simulation fails (success false) as the
// node's would when the balance cannot cover the transfers and the gas.
//   node aptos_peer.mjs <port> [chainId]
// Control paths (outside /v1):
//   POST /control/fund   {"address": "0x..", "octas": "123"}   set a balance
//   POST /control/cue    {...}  merge cues:
//        pendingMs        a submitted transaction commits this long after submission (-1: never)
//        expireAfterMs    a submitted transaction still pending this long after submission
//                         expires: the ledger's time moves past its expiration, it is
//                         dropped (by_hash answers 404) and never commits
//        waitHoldMs       how long wait_by_hash holds a pending transaction (default 200)
//        failVmStatus     the next committed transaction fails with this vm_status
//        gasBase, gasPerRecipient, gasUnitPrice, maxGasAmount   simulation figures
//        errors           [{"route": "...", "status": 500, "body": {...}, "times": 1, "skip": 0}]
//                         the first `skip` requests of the route pass, the next `times` fail
//                         routes: ledger, account, view, simulate, submit, wait, by_hash
//        viewReply        raw JSON text answered to the balance view
//        simulateReply    raw JSON text answered to a (checked) simulation
//        accountNotFound404  answer never-used accounts with 404 instead of seq 0
//        submitHash       answer the next submission with this hash
//   GET  /control/state  {"requests": [...], "committed": [...], "violations": [...], "balances": {...}}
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

const accounts = new Map();  // long address -> { balance: bigint, seq: bigint, used: bool }
const txns = new Map();      // hash -> { json, committed: bool }
const committed = [];
const requests = [];
const violations = [];
const lastSimulation = new Map();  // sender -> { maxGas, price }
const timers = new Set();          // pending commits, dropped by a reset
const defaultCues = () => ({ pendingMs: 0, waitHoldMs: 200, gasBase: 10, gasPerRecipient: 5, gasUnitPrice: 100, maxGasAmount: 200000, errors: [] });
let cues = defaultCues();
let ledgerVersion = 100n;
let ledgerAheadUs = 0n;  // how far the ledger's clock runs ahead of this machine's
const ledgerMicros = () => BigInt(Date.now()) * 1000n + ledgerAheadUs;

const account = (addr) => {
  if (!accounts.has(addr)) accounts.set(addr, { balance: 0n, seq: 0n, used: false });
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
  if (raw.sequence_number !== acct.seq) {
    refuse(`sequence number ${raw.sequence_number}, ledger has ${acct.seq}`, 400, 'vm_error', raw.sequence_number < acct.seq ? 3 : 4);
  }
  if (raw.chain_id.chainId !== chainId) refuse(`chain id ${raw.chain_id.chainId}, expected ${chainId}`);
  const now = BigInt(Math.floor(Date.now() / 1000));
  if (raw.expiration_timestamp_secs < now + 50n || raw.expiration_timestamp_secs > now + 70n) {
    refuse(`expiration ${raw.expiration_timestamp_secs} is not about now + 60 s`);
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
    const sim = lastSimulation.get(sender);
    if (!sim) refuse('submitted without a simulation');
    if (raw.max_gas_amount !== sim.maxGas || raw.gas_unit_price !== sim.price) {
      refuse(`gas ${raw.max_gas_amount} x ${raw.gas_unit_price}, simulation gave ${sim.maxGas} x ${sim.price}`);
    }
  }
  const hash = generateUserTransactionHash({
    transaction: new SimpleTransaction(raw),
    senderAuthenticator: new AccountAuthenticatorEd25519(auth.public_key, auth.signature),
  });
  return { raw, sender, acct, recipients, amounts, hash };
}

function gasUsed(n) { return BigInt(cues.gasBase + cues.gasPerRecipient * n); }

function userTransaction(t, success, vmStatus, gas, price, maxGas) {
  return {
    type: 'user_transaction', version: String(ledgerVersion++), hash: t.hash, sender: t.sender,
    sequence_number: String(t.raw.sequence_number), success, vm_status: vmStatus,
    gas_used: String(gas), gas_unit_price: String(price), max_gas_amount: String(maxGas),
    expiration_timestamp_secs: String(t.raw.expiration_timestamp_secs),
  };
}

function simulate(body) {
  const t = checkSigned(body, true);
  const gas = gasUsed(t.recipients.length);
  const price = BigInt(cues.gasUnitPrice);
  const maxGas = BigInt(cues.maxGasAmount);
  const total = t.amounts.reduce((a, b) => a + b, 0n) + gas * price;
  const ok = t.acct.balance >= total;
  lastSimulation.set(t.sender, { maxGas: maxGas === 0n ? gas : maxGas, price });
  return [userTransaction(t, ok, ok ? 'Executed successfully' : 'Move abort in 0x1::fungible_asset: EINSUFFICIENT_BALANCE(0x10004): Not enough balance', gas, price, maxGas)];
}

function commit(t) {
  const entry = txns.get(t.hash);
  if (!entry) return;  // expired and dropped
  const gas = gasUsed(t.recipients.length);
  const fee = gas * t.raw.gas_unit_price;
  const total = t.amounts.reduce((a, b) => a + b, 0n);
  let success = true;
  let vmStatus = 'Executed successfully';
  if (cues.failVmStatus) {
    [success, vmStatus] = [false, cues.failVmStatus];
    delete cues.failVmStatus;
  } else if (t.acct.balance < total + fee) {
    [success, vmStatus] = [false, 'Move abort in 0x1::fungible_asset: EINSUFFICIENT_BALANCE(0x10004): Not enough balance'];
  }
  t.acct.balance -= fee < t.acct.balance ? fee : t.acct.balance;
  t.acct.seq += 1n;
  t.acct.used = true;
  if (success) {
    t.acct.balance -= total;
    t.recipients.forEach((r, i) => { account(r).balance += t.amounts[i]; });
  }
  entry.json = userTransaction(t, success, vmStatus, gas, t.raw.gas_unit_price, t.raw.max_gas_amount);
  entry.committed = true;
  committed.push({ hash: t.hash, sender: t.sender, sequence_number: String(t.raw.sequence_number),
    recipients: t.recipients, amounts: t.amounts.map(String), success, vm_status: vmStatus });
  entry.waiters.forEach((w) => w());
}

function submit(body) {
  const t = checkSigned(body, false);
  if (t.acct.balance < t.raw.max_gas_amount * t.raw.gas_unit_price) {
    throw new Refusal(400, 'Invalid transaction: Type: Validation Code: INSUFFICIENT_BALANCE_FOR_TRANSACTION_FEE', 'vm_error', 5);
  }
  if (txns.has(t.hash)) refuse('transaction submitted twice');
  const pending = { type: 'pending_transaction', hash: t.hash, sender: t.sender,
    sequence_number: String(t.raw.sequence_number), max_gas_amount: String(t.raw.max_gas_amount),
    gas_unit_price: String(t.raw.gas_unit_price), expiration_timestamp_secs: String(t.raw.expiration_timestamp_secs) };
  txns.set(t.hash, { json: pending, committed: false, waiters: [] });
  const later = (ms, f) => { const timer = setTimeout(() => { timers.delete(timer); f(); }, ms); timers.add(timer); };
  if (cues.pendingMs >= 0) later(cues.pendingMs, () => commit(t));
  if (cues.expireAfterMs !== undefined) {
    later(cues.expireAfterMs, () => {
      if (txns.get(t.hash)?.committed) return;
      txns.delete(t.hash);
      const past = (t.raw.expiration_timestamp_secs + 1n) * 1_000_000n - BigInt(Date.now()) * 1000n;
      if (past > ledgerAheadUs) ledgerAheadUs = past;
    });
  }
  const hash = cues.submitHash ?? t.hash;
  delete cues.submitHash;
  return { ...pending, hash };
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

function lookUp(hash, res, holdMs) {
  const entry = txns.get(hash);
  if (!entry) return send(res, 404, { message: `Transaction not found by Transaction hash(${hash})`, error_code: 'transaction_not_found', vm_error_code: null });
  if (entry.committed || holdMs <= 0) return send(res, 200, entry.json);
  let answered = false;
  const answer = () => { if (!answered) { answered = true; send(res, 200, entry.json); } };
  setTimeout(answer, holdMs);
  entry.waiters.push(answer);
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
  m = path.match(/^\/v1\/transactions\/(wait_by_hash|by_hash)\/([^/]+)$/);
  if (req.method === 'GET' && m) return lookUp(m[2], res, m[1] === 'wait_by_hash' ? cues.waitHoldMs : 0);
  refuse(`no route ${req.method} ${path}`, 404, 'web_framework_error');
}

const routeName = (method, path) => {
  if (path === '/v1' || path === '/v1/') return 'ledger';
  if (path.startsWith('/v1/accounts/')) return 'account';
  if (path === '/v1/view') return 'view';
  if (path === '/v1/transactions/simulate') return 'simulate';
  if (path === '/v1/transactions') return 'submit';
  if (path.startsWith('/v1/transactions/wait_by_hash/')) return 'wait';
  if (path.startsWith('/v1/transactions/by_hash/')) return 'by_hash';
  return 'other';
};

function control(req, path, body, res) {
  if (path === '/control/fund') {
    const { address, octas } = JSON.parse(body.toString());
    account(longAddress(address)).balance = BigInt(octas);
    return send(res, 200, {});
  }
  if (path === '/control/cue') { cues = { ...cues, ...JSON.parse(body.toString()) }; return send(res, 200, {}); }
  if (path === '/control/clear') { requests.length = 0; return send(res, 200, {}); }
  if (path === '/control/reset') {
    timers.forEach(clearTimeout);
    for (const c of [accounts, txns, lastSimulation, timers]) c.clear();
    for (const l of [committed, requests, violations]) l.length = 0;
    cues = defaultCues();
    ledgerAheadUs = 0n;
    return send(res, 200, {});
  }
  if (path === '/control/state') {
    const balances = Object.fromEntries([...accounts].map(([a, v]) => [a, String(v.balance)]));
    return send(res, 200, { requests, committed, violations, balances });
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
