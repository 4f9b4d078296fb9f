// A peer that misbehaves on cue, for every chain's client.
//   node fault_peer.mjs <port>
// Every request except the control paths gets the current fault:
//   POST /__fault  {"mode": "...", ...}   set the fault (answers 204)
//   GET  /__requests                      the request bodies seen since the last /__fault
// Modes:
//   hang                          accept, read, never answer
//   slow     {body, status}       answer one byte every 200 ms
//   status   {status, body}       that status with that body ("" for none)
//   truncate {body}               announce the full length, send half, close
//   body     {body}               200 with that body (not JSON, wrong shape, ...)
//   rpc      {replies}            JSON-RPC: replies[method] is a result, or
//                                 {"__error": {...}}, or {"__raw": "<text>"};
//                                 {"__id": x} overrides the reply id
import http from 'node:http';

const port = Number(process.argv[2]);
let fault = { mode: 'status', status: 500, body: '' };
let seen = [];

function send(res, status, body, extraHeaders = {}) {
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body), ...extraHeaders });
  res.end(body);
}

function answerRpc(req, res, text) {
  let call;
  try { call = JSON.parse(text); } catch { return send(res, 200, '{"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null}'); }
  const reply = fault.replies?.[call.method];
  if (reply === undefined) {
    return send(res, 200, JSON.stringify({ jsonrpc: '2.0', id: call.id, error: { code: -32601, message: 'Method not found' } }));
  }
  if (reply && typeof reply === 'object' && '__raw' in reply) return send(res, 200, reply.__raw);
  const id = reply && typeof reply === 'object' && '__id' in reply ? reply.__id : call.id;
  const msg = reply && typeof reply === 'object' && '__error' in reply
    ? { jsonrpc: '2.0', id, error: reply.__error }
    : { jsonrpc: '2.0', id, result: reply && typeof reply === 'object' && '__result' in reply ? reply.__result : reply };
  send(res, 200, JSON.stringify(msg));
}

const server = http.createServer((req, res) => {
  let text = '';
  req.on('data', (c) => { text += c; });
  req.on('end', () => {
    if (req.url === '/__fault') {
      fault = JSON.parse(text);
      seen = [];
      res.writeHead(204);
      return res.end();
    }
    if (req.url === '/__requests') return send(res, 200, JSON.stringify(seen));
    seen.push({ method: req.method, url: req.url, body: text });
    switch (fault.mode) {
      case 'hang':
        return;  // never answer; the client's bound must end the call
      case 'slow': {
        const body = Buffer.from(fault.body ?? '{}');
        res.writeHead(fault.status ?? 200, { 'content-type': 'application/json', 'content-length': body.length });
        let i = 0;
        const timer = setInterval(() => {
          if (i >= body.length || res.destroyed) { clearInterval(timer); return res.end(); }
          res.write(body.subarray(i, i + 1));
          i += 1;
        }, 200);
        return;
      }
      case 'status':
        return send(res, fault.status, fault.body ?? '');
      case 'truncate': {
        const body = Buffer.from(fault.body ?? '{"jsonrpc":"2.0","id":1,"result":"0x1"}');
        res.writeHead(200, { 'content-type': 'application/json', 'content-length': body.length });
        res.write(body.subarray(0, Math.floor(body.length / 2)));
        return res.socket.destroy();
      }
      case 'body':
        return send(res, 200, fault.body);
      case 'rpc':
        return answerRpc(req, res, text);
      default:
        return send(res, 500, 'unknown fault mode');
    }
  });
});
server.keepAliveTimeout = 60_000;
server.listen(port, '127.0.0.1');
process.on('SIGTERM', () => process.exit(0));
