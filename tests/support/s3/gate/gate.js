'use strict';

// A loopback S3 endpoint for the cloud tests. s3rver stores the objects but checks no signatures,
// so this gate sits in front of it: it speaks TLS with the tests' own certificate authority,
// recomputes every request's Signature V4 with the AWS SDK's signer, checks the payload hash,
// Content-MD5, region and part sizes, and refuses what is wrong with an S3 XML error. It is also an
// HTTP CONNECT proxy, so that a client's https://bucket.s3.test/... requests reach it unchanged,
// and it answers a few control requests (/_fault, /_state, /_object) on that same plain port.
// s3rver runs on a worker thread of its own, so that storing (hashing again, writing to disk) does
// not share one thread with the TLS and the checks.
//
// Usage: node gate.js --cert PEM --key PEM --data DIR [--domain s3.test] [--region us-east-1]
//        [--access-key ID --secret-key SECRET] [--bucket NAME ...] [--min-part-size BYTES]
//        [--accept-unsigned-payload true]
// Prints one JSON line {"proxyPort":…, "tlsPort":…} once listening; exits when stdin closes.

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const net = require('net');
const S3rver = require('s3rver');
const FilesystemStore = require('s3rver/lib/stores/filesystem');
const { SignatureV4 } = require('@smithy/signature-v4');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

function parseArguments(argv) {
  const options = {
    domain: 's3.test',
    region: 'us-east-1',
    accessKey: 'AKIDTARNWICKTEST',
    secretKey: 'tarnwick/test/secret/key',
    buckets: [],
    minPartSize: 5 * 1024 * 1024,
    // Real S3 takes a signed request whose payload hash is "UNSIGNED-PAYLOAD"; the tests do not.
    acceptUnsignedPayload: false,
  };
  for (let i = 2; i < argv.length; i += 2) {
    const value = argv[i + 1];
    switch (argv[i]) {
      case '--cert': options.cert = value; break;
      case '--key': options.key = value; break;
      case '--data': options.data = value; break;
      case '--domain': options.domain = value; break;
      case '--region': options.region = value; break;
      case '--access-key': options.accessKey = value; break;
      case '--secret-key': options.secretKey = value; break;
      case '--bucket': options.buckets.push(value); break;
      case '--min-part-size': options.minPartSize = Number(value); break;
      case '--accept-unsigned-payload': options.acceptUnsignedPayload = value === 'true'; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!options.cert || !options.key || !options.data) throw new Error('--cert, --key and --data are required');
  if (options.buckets.length === 0) options.buckets.push('tarnwick-test');
  return options;
}

const options = isMainThread ? parseArguments(process.argv) : workerData;

class NodeSha256 {
  constructor(secret) {
    this.hash = secret ? crypto.createHmac('sha256', secret) : crypto.createHash('sha256');
  }
  update(data) { this.hash.update(data); }
  digest() { return Promise.resolve(new Uint8Array(this.hash.digest())); }
}

const signer = new SignatureV4({
  credentials: { accessKeyId: options.accessKey, secretAccessKey: options.secretKey },
  region: options.region,
  service: 's3',
  sha256: NodeSha256,
  uriEscapePath: false, // S3 signs the path exactly as sent
  applyChecksum: false,
});

// What the tests can see and steer.
const state = {
  requests: [],       // {method, path, query, status}
  openUploads: new Set(),
  parts: new Map(),   // uploadId -> Map(partNumber -> size)
  faults: [],         // {action, request?, part?, status?, value?, location?, remaining}
  held: 0,            // requests answered never
};

function xmlEscape(text) {
  return String(text).replace(/[<>&]/g, (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;' }[c]));
}

function sendError(response, status, code, message, extraHeaders = {}) {
  const body = `<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>${code}</Code><Message>${xmlEscape(message)}</Message><RequestId>gate</RequestId></Error>`;
  response.writeHead(status, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(body), ...extraHeaders });
  response.end(body);
}

// Query pairs decoded, as the signer wants them; repeated names become lists.
function parseQuery(raw) {
  const query = {};
  if (!raw) return query;
  for (const pair of raw.split('&')) {
    if (pair === '') continue;
    const at = pair.indexOf('=');
    const name = decodeURIComponent(at < 0 ? pair : pair.slice(0, at));
    const value = at < 0 ? '' : decodeURIComponent(pair.slice(at + 1));
    if (name in query) query[name] = [].concat(query[name], value);
    else query[name] = value;
  }
  return query;
}

function parseAuthorization(header) {
  const match = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, ?SignedHeaders=([a-z0-9;-]+), ?Signature=([0-9a-f]{64})$/.exec(header || '');
  if (!match) return null;
  return { accessKey: match[1], date: match[2], region: match[3], signedHeaders: match[4].split(';'), signature: match[5] };
}

function parseAmzDate(text) {
  const match = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text || '');
  if (!match) return null;
  return new Date(Date.UTC(+match[1], +match[2] - 1, +match[3], +match[4], +match[5], +match[6]));
}

// Which S3 operation a request is, as a fault names it in its "request".
function operationOf(method, query) {
  if (method === 'PUT') return 'partNumber' in query ? 'part' : 'put';
  if (method === 'POST') return 'uploads' in query ? 'initiate' : 'uploadId' in query ? 'complete' : 'post';
  if (method === 'DELETE') return 'uploadId' in query ? 'abort' : 'delete';
  return method.toLowerCase();
}

// The first armed fault of that action for this request: one that names no "request" and no
// "part" applies to any request.
function takeFault(action, operation, partNumber) {
  const index = state.faults.findIndex((fault) => fault.remaining > 0 && fault.action === action &&
    (fault.request === undefined || fault.request === operation) &&
    (fault.part === undefined || fault.part === partNumber));
  if (index < 0) return null;
  const fault = state.faults[index];
  fault.remaining -= 1;
  return fault;
}

const UNSIGNED_PAYLOAD = 'UNSIGNED-PAYLOAD';

// The body's digests, taken chunk by chunk as it arrives, so that a large part does not stop the
// gate's one thread for a whole hash at its end. MD5 only when the request says it has one.
class BodyDigests {
  constructor(request) {
    const claimed = request.headers['x-amz-content-sha256'];
    this.sha256 = options.acceptUnsignedPayload && claimed === UNSIGNED_PAYLOAD ? null : crypto.createHash('sha256');
    this.md5 = 'content-md5' in request.headers ? crypto.createHash('md5') : null;
  }
  update(chunk) {
    if (this.sha256) this.sha256.update(chunk);
    if (this.md5) this.md5.update(chunk);
  }
  finish() {
    return { sha256: this.sha256 ? this.sha256.digest('hex') : UNSIGNED_PAYLOAD, md5: this.md5 ? this.md5.digest('base64') : null };
  }
}

// Every refusal a real S3 endpoint would give for a badly made request; null when it is sound.
async function verify(request, url, body, digests) {
  const auth = parseAuthorization(request.headers.authorization);
  if (!auth) return [403, 'AccessDenied', 'Access Denied'];
  if (auth.accessKey !== options.accessKey) return [403, 'InvalidAccessKeyId', 'The AWS Access Key Id you provided does not exist in our records.'];
  if (auth.region !== options.region) {
    return [400, 'AuthorizationHeaderMalformed', `The authorization header is malformed; the region '${auth.region}' is wrong; expecting '${options.region}'`, { 'x-amz-bucket-region': options.region }];
  }
  for (const name of ['host', 'x-amz-date', 'x-amz-content-sha256']) {
    if (!auth.signedHeaders.includes(name)) return [403, 'AccessDenied', `${name} must be signed`];
  }
  if ('content-md5' in request.headers && !auth.signedHeaders.includes('content-md5')) return [403, 'AccessDenied', 'content-md5 must be signed'];
  const signingDate = parseAmzDate(request.headers['x-amz-date']);
  if (!signingDate || auth.date !== request.headers['x-amz-date'].slice(0, 8)) return [403, 'AccessDenied', 'bad x-amz-date'];
  if (Math.abs(Date.now() - signingDate.getTime()) > 15 * 60 * 1000) return [403, 'RequestTimeTooSkewed', 'The difference between the request time and the current time is too large.'];

  if (request.headers['x-amz-content-sha256'] !== digests.sha256) {
    return [400, 'XAmzContentSHA256Mismatch', "The provided 'x-amz-content-sha256' header does not match what was computed."];
  }
  if (digests.md5 !== null && request.headers['content-md5'] !== digests.md5) {
    return [400, 'BadDigest', 'The Content-MD5 you specified did not match what we received.'];
  }

  const headers = {};
  for (const name of auth.signedHeaders) {
    if (!(name in request.headers)) return [403, 'AccessDenied', `signed header ${name} is missing`];
    headers[name] = request.headers[name];
  }
  const expected = await signer.sign(
    { method: request.method, protocol: 'https:', hostname: request.headers.host, path: url.pathname, query: parseQuery(url.search.slice(1)), headers, body },
    { signingDate },
  );
  if (expected.headers.authorization !== request.headers.authorization) {
    return [403, 'SignatureDoesNotMatch', 'The request signature we calculated does not match the signature you provided. Check your key and signing method.'];
  }
  return null;
}

// Part sizes as S3 enforces them when the upload is completed.
function checkCompletion(uploadId, body) {
  const sizes = state.parts.get(uploadId) || new Map();
  const listed = [...body.toString('utf8').matchAll(/<PartNumber>(\d+)<\/PartNumber>/g)].map((m) => Number(m[1]));
  for (let i = 0; i < listed.length; i++) {
    if (!sizes.has(listed[i])) return [400, 'InvalidPart', `part ${listed[i]} was not uploaded`];
    if (i > 0 && listed[i] <= listed[i - 1]) return [400, 'InvalidPartOrder', 'The list of parts was not in ascending order.'];
    if (i < listed.length - 1 && sizes.get(listed[i]) < options.minPartSize) return [400, 'EntityTooSmall', 'Your proposed upload is smaller than the minimum allowed object size.'];
  }
  return null;
}

function bucketAndKey(request, url) {
  const host = (request.headers.host || '').replace(/:\d+$/, '').toLowerCase();
  const suffix = `.${options.domain}`;
  if (host.endsWith(suffix)) return { bucket: host.slice(0, -suffix.length), path: url.pathname };
  const match = /^\/([^/]+)(\/.*)?$/.exec(url.pathname);
  return match ? { bucket: match[1], path: match[2] || '/' } : { bucket: '', path: '/' };
}

function forward(s3Port, request, bucket, path, search, body, onReply) {
  const headers = { ...request.headers, host: `127.0.0.1:${s3Port}`, 'content-length': String(body.length) };
  for (const name of ['authorization', 'x-amz-date', 'x-amz-content-sha256', 'content-md5', 'expect']) delete headers[name];
  const upstream = http.request({ host: '127.0.0.1', port: s3Port, method: request.method, path: `/${bucket}${path}${search}`, headers }, (reply) => {
    const chunks = [];
    reply.on('data', (chunk) => chunks.push(chunk));
    reply.on('end', () => onReply(reply, Buffer.concat(chunks)));
  });
  upstream.on('error', () => onReply(null, Buffer.alloc(0)));
  upstream.end(body);
}

// s3rver has no AbortMultipartUpload: the gate does it, removing the stored parts.
function abortUpload(store, bucket, uploadId, reply, response, record) {
  if (!state.openUploads.has(uploadId)) return reply(404, 'NoSuchUpload', 'The specified upload does not exist.');
  fs.rmSync(uploadDirectory(store, bucket, uploadId), { recursive: true, force: true });
  state.openUploads.delete(uploadId);
  state.parts.delete(uploadId);
  record.status = 204;
  response.writeHead(204);
  response.end();
}

function uploadDirectory(store, bucket, uploadId) {
  return require('path').join(store.getResourcePath(bucket, undefined, 'uploads'), uploadId);
}

// Faults, one per request that matches it ("request" names the operation: put, part, initiate,
// complete, abort, delete, head; "part" a part number):
//   drop        cuts the connection once half the body has come (at once for a bodiless request)
//   hold        never answers: the client has to give up by itself
//   status      refuses with that status and an InternalError document
//   redirect    answers 307 to "location"
//   errorBody   answers "status" (200 when absent) with an InternalError document and no ETag,
//               storing nothing, as some S3-compatible stores and proxies do
//   noETag      stores as asked but answers without an ETag
//   swallow     answers 200 without a body or an ETag, storing nothing
//   etag        stores as asked but answers with the ETag "value" (single PUTs only)
//   loseAnswer  lets the storage act, then cuts the connection instead of answering
function handle(s3Port, store, request, response) {
  const url = new URL(request.url, 'https://gate');
  const query = parseQuery(url.search.slice(1));
  const { bucket, path } = bucketAndKey(request, url);
  const record = { method: request.method, path, query, status: 0 };
  state.requests.push(record);
  const operation = operationOf(request.method, query);
  const partNumber = operation === 'part' ? Number(query.partNumber) : 0;
  const fault = (action) => takeFault(action, operation, partNumber);
  const cut = () => {
    record.status = -1;
    request.socket.destroy();
  };

  const drop = fault('drop');
  const chunks = [];
  const bodyDigests = new BodyDigests(request);
  let received = 0;
  const expectedLength = Number(request.headers['content-length'] || 0);
  request.on('data', (chunk) => {
    chunks.push(chunk);
    bodyDigests.update(chunk);
    received += chunk.length;
    if (drop && received >= expectedLength / 2) cut();
  });
  request.on('end', async () => {
    if (drop) {
      if (record.status !== -1) cut();
      return;
    }
    const body = Buffer.concat(chunks);
    const reply = (status, ...rest) => { record.status = status; sendError(response, status, ...rest); };

    // An unsigned HEAD on a bucket is the region lookup; AWS answers it with the region header.
    if (request.method === 'HEAD' && !request.headers.authorization) {
      const known = options.buckets.includes(bucket);
      record.status = known ? 200 : 404;
      response.writeHead(record.status, known ? { 'x-amz-bucket-region': options.region } : {});
      response.end();
      return;
    }
    const refusal = await verify(request, url, body, bodyDigests.finish());
    if (refusal) return reply(...refusal);
    if (!options.buckets.includes(bucket)) return reply(404, 'NoSuchBucket', 'The specified bucket does not exist');

    if (fault('hold')) {
      state.held += 1;
      return;
    }
    const redirect = fault('redirect');
    if (redirect) return reply(307, 'TemporaryRedirect', 'Please re-send this request to the specified temporary endpoint.', { Location: redirect.location });
    const status = fault('status');
    if (status) return reply(status.status, 'InternalError', 'We encountered an internal error. Please try again.');
    const errorBody = fault('errorBody');
    if (errorBody) {
      const text = '<?xml version="1.0" encoding="UTF-8"?>\n<Error><Code>InternalError</Code><Message>We encountered an internal error. Please try again.</Message></Error>';
      record.status = errorBody.status || 200;
      response.writeHead(record.status, { 'Content-Type': 'application/xml', 'Content-Length': Buffer.byteLength(text) });
      response.end(text);
      return;
    }
    if (fault('swallow')) {
      record.status = 200;
      response.writeHead(200, { 'Content-Length': 0 });
      response.end();
      return;
    }
    if (operation === 'abort') return abortUpload(store, bucket, query.uploadId, reply, response, record);
    if (operation === 'complete') {
      const wrong = checkCompletion(query.uploadId, body);
      if (wrong) return reply(...wrong);
    }

    const loseAnswer = fault('loseAnswer');
    const noETag = fault('noETag');
    const etag = operation === 'put' ? fault('etag') : null;
    forward(s3Port, request, bucket, path, url.search, body, (upstream, upstreamBody) => {
      if (!upstream) return reply(502, 'InternalError', 'storage unreachable');
      const headers = { ...upstream.headers };
      delete headers['transfer-encoding'];
      // A HEAD reply has no body but tells the object's length, as a peer (rclone) checks it.
      if (request.method !== 'HEAD') headers['content-length'] = String(upstreamBody.length);
      const ok = upstream.statusCode >= 200 && upstream.statusCode < 300;
      if (ok && operation === 'initiate') {
        const id = /<UploadId>([^<]+)<\/UploadId>/.exec(upstreamBody.toString('utf8'));
        if (id) state.openUploads.add(id[1]);
      }
      if (ok && operation === 'part') {
        if (!state.parts.has(query.uploadId)) state.parts.set(query.uploadId, new Map());
        state.parts.get(query.uploadId).set(partNumber, body.length);
      }
      if (ok && operation === 'complete') {
        state.openUploads.delete(query.uploadId);
        state.parts.delete(query.uploadId);
      }
      if (loseAnswer) return cut();
      if (noETag) delete headers.etag;
      if (etag) headers.etag = `"${etag.value}"`;
      record.status = upstream.statusCode;
      response.writeHead(upstream.statusCode, headers);
      response.end(upstreamBody);
    });
  });
}

// Control requests on the proxy's plain port.
function control(s3Port, store, request, response) {
  const url = new URL(request.url, 'http://control');
  const json = (status, value) => {
    const text = JSON.stringify(value);
    response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
    response.end(text);
  };
  if (request.method === 'POST' && url.pathname === '/_fault') {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const fault = JSON.parse(Buffer.concat(chunks).toString('utf8'));
      state.faults.push({ remaining: 1, ...fault });
      json(200, { ok: true });
    });
    return;
  }
  if (request.method === 'GET' && url.pathname === '/_state') {
    // Parts that s3rver still keeps on disk for an unfinished upload.
    const storedUploads = [];
    for (const bucket of options.buckets) {
      const dir = store.getResourcePath(bucket, undefined, 'uploads');
      if (fs.existsSync(dir)) storedUploads.push(...fs.readdirSync(dir));
    }
    return json(200, { requests: state.requests, openUploads: [...state.openUploads], storedUploads, held: state.held });
  }
  if (request.method === 'GET' && url.pathname === '/_object') {
    // Reads back what the storage holds, bypassing the gate.
    const bucket = url.searchParams.get('bucket');
    const key = url.searchParams.get('key');
    const path = `/${encodeURIComponent(bucket)}/${key.split('/').map(encodeURIComponent).join('/')}`;
    http.get({ host: '127.0.0.1', port: s3Port, path }, (reply) => {
      response.writeHead(reply.statusCode, { 'Content-Type': 'application/octet-stream', ...(reply.headers['content-length'] ? { 'Content-Length': reply.headers['content-length'] } : {}) });
      reply.pipe(response);
    }).on('error', () => json(502, { error: 'storage unreachable' }));
    return;
  }
  json(404, { error: 'unknown control request' });
}

// The storage thread: s3rver on a loopback port that only the gate knows.
async function storage() {
  const s3 = new S3rver({
    address: '127.0.0.1',
    port: 0,
    silent: true,
    directory: options.data,
    vhostBuckets: false,
    configureBuckets: options.buckets.map((name) => ({ name })),
  });
  const { port } = await s3.run();
  parentPort.postMessage({ port });
}

function startStorage() {
  return new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: options });
    worker.once('message', ({ port }) => resolve(port));
    // A storage that fails later takes the gate with it, as it would in one thread.
    worker.on('error', (error) => {
      process.stderr.write(`storage: ${error.stack || error}\n`);
      process.exit(1);
    });
    worker.once('exit', (code) => reject(new Error(`storage exited with ${code}`)));
  });
}

async function main() {
  const s3Port = await startStorage();
  // The same layout as the storage thread's, for the paths of uploads and parts.
  const store = new FilesystemStore(options.data);

  const tls = https.createServer({ cert: fs.readFileSync(options.cert), key: fs.readFileSync(options.key) }, (request, response) => handle(s3Port, store, request, response));
  await new Promise((resolve) => tls.listen(0, '127.0.0.1', resolve));
  const tlsPort = tls.address().port;

  // Every tunnel ends at the TLS listener, whatever host it names: nothing leaves loopback.
  const proxy = http.createServer((request, response) => control(s3Port, store, request, response));
  proxy.on('connect', (request, socket, head) => {
    const upstream = net.connect({ port: tlsPort, host: '127.0.0.1', noDelay: true }, () => {
      socket.setNoDelay(true);
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head && head.length) upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    const close = () => { upstream.destroy(); socket.destroy(); };
    upstream.on('error', close);
    socket.on('error', close);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));

  process.stdout.write(`${JSON.stringify({ proxyPort: proxy.address().port, tlsPort })}\n`);
  // The test that started us owns our lifetime.
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdin.resume();
}

(isMainThread ? main() : storage()).catch((error) => {
  process.stderr.write(`${error.stack || error}\n`);
  process.exit(1);
});
