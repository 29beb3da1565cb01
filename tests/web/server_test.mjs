// The server of make serve (web/serve.mjs), run as make serve runs it, on 127.0.0.1, over a
// small site of the test's own, and sent what a careless or hostile client on this machine
// would send: malformed escapes, ways out of the site, other methods, HEAD, conditional and
// Range requests, compressed forms, and many requests that are never finished. Each answer is
// checked, and the server must still answer at the end. Every request is bounded in time,
// and their number is fixed.
//
// Missing pieces (sirv in web/node_modules) skip the test with exit status 77, except under
// CI, where they fail it.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync } from 'node:zlib';

const serveScript = new URL('../../web/serve.mjs', import.meta.url).pathname;
try {
  createRequire(new URL('../../web/package.json', import.meta.url)).resolve('sirv');
} catch {
  console.log('server test: missing sirv in web/node_modules (tools/setup web)');
  process.exit(process.env.CI ? 1 : 77);
}

const answerTimeoutMs = 5000;
const halfSentCount = 200;

// The site, and beside it, outside it, what must never be served.
const scratch = mkdtempSync(join(tmpdir(), 'rtk-server-test-'));
const siteDir = join(scratch, 'site');
const outsideDir = join(scratch, 'outside');
const page = '<!doctype html><title>The test page</title>\n'.repeat(40);
const script = 'console.log("a file of the build");\n'.repeat(30);
const assetPath = '/0123456789abcdef/app.js';
const text = 'abcdefghijklmnopqrstuvwxyz0123456789\n';
const secret = 'outside-secret';

function writeWithCompressed(file, content) {
  writeFileSync(file, content);
  writeFileSync(`${file}.gz`, gzipSync(content));
  writeFileSync(`${file}.br`, brotliCompressSync(content));
}

function makeSite() {
  mkdirSync(join(siteDir, '0123456789abcdef'), { recursive: true });
  mkdirSync(join(siteDir, 'sub'));
  mkdirSync(outsideDir);
  writeWithCompressed(join(siteDir, 'index.html'), page);
  writeWithCompressed(join(siteDir, assetPath), script);
  writeFileSync(join(siteDir, 'text.txt'), text);
  writeFileSync(join(siteDir, '.hidden'), `hidden-${secret}`);
  writeFileSync(join(outsideDir, 'secret.txt'), secret);
  symlinkSync(outsideDir, join(siteDir, 'link-out'));
  symlinkSync(join(outsideDir, 'secret.txt'), join(siteDir, 'link-file'));
  // A compressed form that leads out, beside a file that is in the site.
  writeFileSync(join(siteDir, 'decoy.txt'), 'decoy');
  symlinkSync(join(outsideDir, 'secret.txt'), join(siteDir, 'decoy.txt.br'));
  symlinkSync('text.txt', join(siteDir, 'link-in.txt'));
  spawnSync('mkfifo', [join(siteDir, 'fifo')]);
}

// The server as make serve starts it; resolves with the process and its address.
function startServer(dir, port = 0) {
  const child = spawn(process.execPath, [serveScript, dir, String(port)], { stdio: ['ignore', 'pipe', 'pipe'] });
  child.output = '';
  child.errors = '';
  child.stdout.on('data', (chunk) => { child.output += chunk; });
  child.stderr.on('data', (chunk) => { child.errors += chunk; });
  child.ended = new Promise((done) => child.once('exit', (status, signal) => done({ status, signal })));
  return child;
}

async function listening(child) {
  const deadline = Date.now() + answerTimeoutMs;
  while (Date.now() < deadline) {
    const match = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(child.output);
    if (match) return Number(match[1]);
    if (child.exitCode !== null) break;
    await new Promise((done) => setTimeout(done, 20));
  }
  throw new Error(`the server did not start: ${child.errors}`);
}

// A raw exchange: the bytes given, then what comes back until the server closes. Resolves
// with status, headers (lower-case names) and body; status is null when no answer came.
function exchange(port, request) {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    let settled = false;
    const finish = () => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      socket.destroy();
      done(parseAnswer(Buffer.concat(chunks)));
    };
    const timer = setTimeout(finish, answerTimeoutMs);
    socket.on('data', (chunk) => chunks.push(chunk));
    socket.on('end', finish);
    socket.on('close', finish);
    socket.on('error', finish);
    socket.write(request);
  });
}

function parseAnswer(bytes) {
  const headEnd = bytes.indexOf('\r\n\r\n');
  if (headEnd < 0) return { status: null, headers: {}, body: Buffer.alloc(0) };
  const [statusLine, ...lines] = bytes.subarray(0, headEnd).toString('latin1').split('\r\n');
  const headers = {};
  for (const line of lines) {
    const colon = line.indexOf(':');
    headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return { status: Number(statusLine.split(' ')[1]), headers, body: bytes.subarray(headEnd + 4) };
}

function get(port, target, headers = {}, method = 'GET') {
  const lines = [`${method} ${target} HTTP/1.1`, 'Host: 127.0.0.1', 'Connection: close',
    ...Object.entries(headers).map(([name, value]) => `${name}: ${value}`)];
  return exchange(port, `${lines.join('\r\n')}\r\n\r\n`);
}

let server;
let port;

before(async () => {
  makeSite();
  server = startServer(siteDir);
  port = await listening(server);
});

after(async () => {
  if (server && server.exitCode === null) {
    server.kill('SIGTERM');
    await server.ended;
  }
  rmSync(scratch, { recursive: true, force: true });
});

describe('the server of make serve', () => {
  it('serves the page with the site\'s headers', async () => {
    const answer = await get(port, '/');
    assert.equal(answer.status, 200);
    assert.equal(answer.body.toString(), page);
    assert.match(answer.headers['content-type'], /^text\/html/);
    const policy = answer.headers['content-security-policy'] ?? '';
    for (const directive of ["default-src 'none'", "script-src 'self' 'wasm-unsafe-eval'", "frame-ancestors 'none'"]) {
      assert.ok(policy.includes(directive), `the policy "${policy}" lacks ${directive}`);
    }
    assert.ok(!/script-src[^;]*unsafe-inline/.test(policy), 'no inline script');
    assert.equal(answer.headers['x-content-type-options'], 'nosniff');
    assert.equal(answer.headers['referrer-policy'], 'no-referrer');
    assert.equal(answer.headers['cache-control'], 'no-cache');
    assert.ok(answer.headers.etag, 'an ETag');
    const asset = await get(port, assetPath);
    assert.equal(asset.status, 200);
    assert.equal(asset.headers['cache-control'], 'public, max-age=31536000, immutable');
    assert.equal((await get(port, '/link-in.txt')).body.toString(), text, 'a link that stays in the site');
  });

  it('answers malformed escapes with 400 and goes on', async () => {
    for (const target of ['/%', '/%zz', '/%ff', '/a%2', '/%E0%A4%A', '/%c0%ae%c0%ae/etc/passwd', '/%']) {
      const answer = await get(port, target);
      assert.equal(answer.status, 400, `${target}: ${answer.status}`);
    }
    assert.equal((await get(port, '/')).status, 200);
  });

  it('gives nothing from outside the site, no dotfile and nothing but regular files', async () => {
    const targets = ['/../outside/secret.txt', '/%2e%2e/outside/secret.txt', '/%2e%2e%2foutside%2fsecret.txt',
      '/..%2foutside%2fsecret.txt', '/..%5coutside%5csecret.txt', '/.%2e/outside/secret.txt',
      '/sub/../../outside/secret.txt', '/sub/%2e%2e/%2e%2e/outside/secret.txt', '//../outside/secret.txt',
      '/link-out/secret.txt', '/link-file', '/.hidden', '/%2ehidden', '/sub/', '/sub', '/fifo', '/text.txt%00.html'];
    for (const target of targets) {
      const answer = await get(port, target);
      assert.equal(answer.status, 404, `${target}: ${answer.status}`);
      assert.ok(!answer.body.toString().includes(secret), `${target} gave the file outside`);
    }
    // Absolute form: not a path of this site.
    assert.equal((await get(port, 'http://127.0.0.1/../outside/secret.txt')).status, 400);
    // The compressed form that leads out is never sent in place of the file.
    const decoy = await get(port, '/decoy.txt', { 'Accept-Encoding': 'br' });
    assert.ok(!decoy.body.toString().includes(secret), 'the .br link out was sent');
    assert.equal(decoy.status, 404);
  });

  it('takes GET and HEAD only', async () => {
    for (const method of ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS', 'TRACE']) {
      const answer = await get(port, '/', { 'Content-Length': '0' }, method);
      assert.equal(answer.status, 405, `${method}: ${answer.status}`);
      assert.equal(answer.headers.allow, 'GET, HEAD');
    }
    const head = await get(port, '/', {}, 'HEAD');
    assert.equal(head.status, 200);
    assert.equal(Number(head.headers['content-length']), Buffer.byteLength(page));
    assert.equal(head.body.length, 0, 'HEAD has no body');
  });

  it('answers a conditional request with 304 and a Range with the part asked for', async () => {
    const { headers } = await get(port, '/text.txt');
    const again = await get(port, '/text.txt', { 'If-None-Match': headers.etag });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const part = await get(port, '/text.txt', { Range: 'bytes=3-9' });
    assert.equal(part.status, 206);
    assert.equal(part.headers['content-range'], `bytes 3-9/${text.length}`);
    assert.equal(part.body.toString(), text.slice(3, 10));
    assert.equal((await get(port, '/text.txt', { Range: `bytes=${text.length + 10}-` })).status, 416);
    // Forms it does not take, answered with the whole file.
    for (const range of ['bytes=9-3', 'bytes=-5', 'bytes=0-1,4-5', 'lines=1-2']) {
      const whole = await get(port, '/text.txt', { Range: range });
      assert.equal(whole.status, 200, `${range}: ${whole.status}`);
      assert.equal(whole.body.toString(), text, range);
    }
  });

  it('sends the compressed forms the client takes', async () => {
    const cases = [
      { accept: 'gzip, deflate, br', encoding: 'br', decode: brotliDecompressSync },
      { accept: 'gzip', encoding: 'gzip', decode: gunzipSync },
      { accept: 'br;q=0, gzip', encoding: 'gzip', decode: gunzipSync },
      { accept: '', encoding: undefined, decode: (body) => body },
    ];
    for (const { accept, encoding, decode } of cases) {
      for (const target of ['/', assetPath]) {
        const answer = await get(port, target, accept ? { 'Accept-Encoding': accept } : {});
        assert.equal(answer.status, 200);
        assert.equal(answer.headers['content-encoding'], encoding, `${target}, accepting "${accept}"`);
        assert.match(answer.headers.vary ?? '', /accept-encoding/i);
        assert.equal(decode(answer.body).toString(), target === '/' ? page : script);
      }
    }
  });

  it(`still answers with ${halfSentCount} requests half sent, and closes them`, async () => {
    const closings = [];
    const sockets = await Promise.all(Array.from({ length: halfSentCount }, (_, i) => new Promise((done) => {
      const socket = connect(port, '127.0.0.1', () => {
        socket.write(i % 2 ? 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ' : 'POST / HTTP/1.1\r\nContent-Length: 100000\r\n\r\nab');
        done(socket);
      });
      closings.push(new Promise((closed) => socket.once('close', closed)));
      socket.on('error', () => {});
      // Reading what comes, so that the server's end of it is seen.
      socket.resume();
    })));
    try {
      const startMs = Date.now();
      const answer = await get(port, '/');
      assert.equal(answer.status, 200);
      assert.ok(Date.now() - startMs < 2000, `answered after ${Date.now() - startMs} ms`);
      // Bounded: the server's own limit for a request and some slack.
      const allClosed = Promise.all(closings);
      let timer;
      const limit = new Promise((done) => { timer = setTimeout(() => done('timeout'), 15000); });
      const outcome = await Promise.race([allClosed, limit]);
      clearTimeout(timer);
      assert.notEqual(outcome, 'timeout', 'half-sent requests are still open after 15 s');
    } finally {
      for (const socket of sockets) socket.destroy();
    }
  });

  it('serves on through files that go while they are asked for', async () => {
    // A rebuild under a running server: the file is removed and written again in a loop
    // while it is requested.
    const file = join(siteDir, 'churn.txt');
    const content = 'x'.repeat(200000);
    let churning = true;
    const churn = (async () => {
      while (churning) {
        writeFileSync(file, content);
        await new Promise((done) => setImmediate(done));
        try {
          unlinkSync(file);
        } catch {
          // already gone
        }
        await new Promise((done) => setImmediate(done));
      }
    })();
    const answers = [];
    for (let round = 0; round < 20; ++round) {
      answers.push(...await Promise.all(Array.from({ length: 20 }, () => get(port, '/churn.txt'))));
    }
    churning = false;
    await churn;
    for (const answer of answers) {
      if (answer.status !== null) assert.ok([200, 404].includes(answer.status), `status ${answer.status}`);
    }
    assert.equal(server.exitCode, null, `the server ended: ${server.errors}`);
  });

  it('is still there after all of it', async () => {
    assert.equal(server.exitCode, null, `the server ended: ${server.errors}`);
    assert.equal((await get(port, '/')).status, 200);
  });

  it('says in one line, with status 1, that the port is taken or the site is missing', async () => {
    const cases = [
      { dir: siteDir, port, message: /port \d+ .*in use/ },
      { dir: join(scratch, 'no-site'), port: 0, message: /not found: build the site first/ },
    ];
    for (const { dir, port: wanted, message } of cases) {
      const second = startServer(dir, wanted);
      const limit = setTimeout(() => second.kill('SIGKILL'), answerTimeoutMs);
      const { status } = await second.ended;
      clearTimeout(limit);
      assert.equal(status, 1, `${dir}: status ${status}`);
      const lines = second.errors.trimEnd().split('\n');
      assert.equal(lines.length, 1, `one line, not:\n${second.errors}`);
      assert.match(lines[0], message);
    }
  });
});
