// A peer that misbehaves on cue, for every chain's client.
//   node fault_peer.mjs <port> [<tlsPort> <cert.pem> <key.pem>]
// With the three extra arguments the same peer also answers HTTPS on tlsPort.
// Every request except the control paths gets the current fault:
//   POST /__fault  {"mode": "...", ...}   set the fault (answers 204)
//   GET  /__requests                      the requests seen since the last /__fault
// Modes (a "fault" below is any object of this list):
//   hang                          accept, read, never answer
//   drop                          read the request, close the connection unanswered
//   slow     {body, status}       answer one byte every 200 ms
//   delay    {ms, then}            wait ms, then answer as the fault `then`
//   status   {status, body}       that status with that body ("" for none)
//   truncate {body}               announce the full length, send half, close
//   body     {body}               200 with that body (not JSON, wrong shape, ...)
//   rpc      {replies}            JSON-RPC: replies[method] is a result, or
//                                 {"__error": {...}}, or {"__raw": "<text>"} where
//                                 "$ID" stands for the request's id, or
//                                 {"__fault": fault} for that method only;
//                                 {"__id": x} overrides the reply id and
//                                 {"__idDelta": n} shifts it
//   graphql  {ops, default}       ops[operation name] is a fault; others get default
//   forward  {upstream, after,    pass each request (method, path, headers,
//             delayMs, rateLimit} body) on to the upstream server and return
//                                 its answer; for a JSON-RPC method or GraphQL
//                                 operation named in after, or a request
//                                 matching an after key
//                                 written as in route ("POST /v1/transactions$"),
//                                 apply that fault (drop, hang, ...) once the
//                                 upstream has answered, so the request took
//                                 effect and its reply never arrives.
//                                 delayMs: hold every request that long before
//                                 forwarding it (or refusing it), standing in
//                                 for a distant endpoint.
//                                 rateLimit: {"<key as in after>": {"count": 40,
//                                 "windowMs": 10000, "retryAfterSeconds": 1}}:
//                                 beyond count requests of that key admitted
//                                 in the last windowMs, answer HTTP 429 with
//                                 Retry-After and the body Solana's public
//                                 endpoint sends, without forwarding; refusals
//                                 do not count. The windows start afresh with
//                                 each /__fault.
//                                 match: [{contains, fault, pass}]: a request
//                                 whose body contains that text gets the
//                                 fault of the first such rule, after the
//                                 upstream has answered when pass is true (a
//                                 reply lost), at once and never passed on
//                                 otherwise (the node refuses it).
//   route    {routes, default}    routes["GET /v1/accounts/"] is a fault for the
//                                 requests whose "METHOD path" (query left off)
//                                 starts with that key, the longest key winning;
//                                 a key ending in "$" must match exactly
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';

const port = Number(process.argv[2]);
let fault = { mode: 'status', status: 500, body: '' };
let seen = [];

function send(res, status, body, extraHeaders = {}) {
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), ...extraHeaders });
  res.end(body);
}

function answerRpc(f, req, res, text) {
  let call;
  try { call = JSON.parse(text); } catch { return send(res, 200, '{"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null}'); }
  const reply = f.replies?.[call.method];
  if (reply === undefined) {
    return send(res, 200, JSON.stringify({ jsonrpc: '2.0', id: call.id, error: { code: -32601, message: 'Method not found' } }));
  }
  const isObj = reply && typeof reply === 'object' && !Array.isArray(reply);
  if (isObj && '__fault' in reply) return apply(reply.__fault, req, res, text);
  if (isObj && '__raw' in reply) return send(res, 200, reply.__raw.replaceAll('$ID', JSON.stringify(call.id)));
  let id = isObj && '__id' in reply ? reply.__id : call.id;
  if (isObj && '__idDelta' in reply) id = call.id + reply.__idDelta;
  const msg = isObj && '__error' in reply
    ? { jsonrpc: '2.0', id, error: reply.__error }
    : { jsonrpc: '2.0', id, result: isObj && '__result' in reply ? reply.__result : reply };
  send(res, 200, JSON.stringify(msg));
}

// The operation name of a GraphQL request ("" for anything else).
function operationName(text) {
  try { return (JSON.parse(text).query ?? '').match(/(?:query|mutation)\s+(\w+)/)?.[1] ?? ''; } catch { return ''; }
}

function graphqlFault(f, text) {
  return f.ops?.[operationName(text)] ?? f.default;
}

// The route key of `routes` that the request's "METHOD path" matches, the
// longest winning (null for none).
function routeKey(routes, req) {
  const key = `${req.method} ${req.url.split('?')[0]}`;
  let best = null;
  for (const k of Object.keys(routes ?? {})) {
    const ok = k.endsWith('$') ? key === k.slice(0, -1) : key.startsWith(k);
    if (ok && (best === null || k.length > best.length)) best = k;
  }
  return best;
}

function routeFault(f, req) {
  const best = routeKey(f.routes, req);
  return best === null ? f.default : f.routes[best];
}

// The key of a forward table (after, rateLimit) that names the request: its
// JSON-RPC method or GraphQL operation, else a route key (null for none).
function forwardKey(table, req, text) {
  if (!table) return null;
  let method = '';
  try { method = JSON.parse(text).method ?? ''; } catch { /* not JSON-RPC */ }
  const name = method || operationName(text);
  return name && Object.hasOwn(table, name) ? name : routeKey(table, req);
}

// The allowance of rateLimit the request is beyond (null when admitted, and
// then counted in its key's window).
function beyondAllowance(f, req, text) {
  const key = forwardKey(f.rateLimit, req, text);
  if (key === null) return null;
  const limit = f.rateLimit[key];
  const now = Date.now();
  f.admitted ??= {};
  const window = (f.admitted[key] ?? []).filter((t) => now - t < limit.windowMs);
  f.admitted[key] = window;
  if (window.length >= limit.count) return limit;
  window.push(now);
  return null;
}

// HTTP 429 as Solana's public endpoint sends it, with the call's id.
function refuse(res, limit, text) {
  let id = null;
  try { id = JSON.parse(text).id ?? null; } catch { /* not JSON-RPC */ }
  const body = JSON.stringify({ jsonrpc: '2.0', error: { code: 429, message:
    'Too many requests for a specific RPC call, contact your app developer or support@rpcpool.com.' }, id });
  const headers = limit.retryAfterSeconds === undefined ? {} : { 'retry-after': String(limit.retryAfterSeconds) };
  send(res, 429, body, headers);
}

function forward(f, req, res, text) {
  const rule = f.match?.find((m) => text.includes(m.contains));
  if (rule && !rule.pass) return apply(rule.fault, req, res, text);
  const limit = beyondAllowance(f, req, text);
  if (limit) return refuse(res, limit, text);
  const afterKey = forwardKey(f.after, req, text);
  const after = rule?.fault ?? (afterKey === null ? undefined : f.after[afterKey]);
  const headers = Object.fromEntries(Object.entries(req.headers).filter(([k]) => !hopHeaders.has(k)));
  const body = req.method === 'GET' ? undefined : req.rawBody;
  return fetch(new URL(req.url, f.upstream), { method: req.method, headers, body })
    .then(async (r) => ({ status: r.status, body: await r.text() }))
    .then((r) => (after ? apply(after, req, res, text) : send(res, r.status, r.body)),
          (e) => send(res, 502, `upstream: ${e.message}`));
}

function apply(f, req, res, text) {
  switch (f?.mode) {
    case 'hang':
      return;  // never answer; the client's bound must end the call
    case 'drop':
      return req.socket.destroy();
    case 'slow': {
      const body = Buffer.from(f.body ?? '{}');
      res.writeHead(f.status ?? 200, { 'content-type': 'application/json', 'content-length': body.length });
      let i = 0;
      const timer = setInterval(() => {
        if (i >= body.length || res.destroyed) { clearInterval(timer); return res.end(); }
        res.write(body.subarray(i, i + 1));
        i += 1;
      }, 200);
      return;
    }
    case 'delay': {
      const timer = setTimeout(() => apply(f.then, req, res, text), f.ms);
      res.on('close', () => clearTimeout(timer));
      return;
    }
    case 'status':
      return send(res, f.status, f.body ?? '');
    case 'truncate': {
      const body = Buffer.from(f.body ?? '{"jsonrpc":"2.0","id":1,"result":"0x1"}');
      res.writeHead(200, { 'content-type': 'application/json', 'content-length': body.length });
      // Close only once the half has left, so the client sees a short body.
      return res.write(body.subarray(0, Math.floor(body.length / 2)), () => res.socket.destroy());
    }
    case 'body':
      return send(res, 200, f.body);
    case 'rpc':
      return answerRpc(f, req, res, text);
    case 'graphql':
      return apply(graphqlFault(f, text), req, res, text);
    case 'route':
      return apply(routeFault(f, req), req, res, text);
    case 'forward':
      if (!f.delayMs) return forward(f, req, res, text);
      return setTimeout(() => forward(f, req, res, text), f.delayMs);
    default:
      return send(res, 500, 'unknown fault mode');
  }
}

// Headers of one connection, not passed on by forward.
const hopHeaders = new Set(['host', 'connection', 'keep-alive', 'content-length', 'transfer-encoding', 'expect',
  'accept-encoding']);

function handle(req, res) {
  const chunks = [];
  req.on('data', (c) => { chunks.push(c); });
  req.on('end', () => {
    req.rawBody = Buffer.concat(chunks);  // binary bodies (BCS) pass on unchanged
    const text = req.rawBody.toString();
    if (req.url === '/__fault') {
      fault = JSON.parse(text);
      seen = [];
      res.writeHead(204);
      return res.end();
    }
    if (req.url === '/__requests') return send(res, 200, JSON.stringify(seen));
    seen.push({ method: req.method, url: req.url, body: text });
    apply(fault, req, res, text);
  });
}

const server = http.createServer(handle);
server.keepAliveTimeout = 60_000;
server.listen(port, '127.0.0.1');
if (process.argv.length >= 6) {
  const tls = https.createServer(
    { cert: fs.readFileSync(process.argv[4]), key: fs.readFileSync(process.argv[5]) }, handle);
  tls.listen(Number(process.argv[3]), '127.0.0.1');
}
process.on('SIGTERM', () => process.exit(0));
