// Serves the built site on this machine only, for playing and for the browser test.
//   node web/serve.mjs [SITE_DIR] [PORT]     (defaults: build-web/site, 8080; PORT 0: any free)
// Prints the address once it listens. As a module, serveSite(dir, port) does the same and
// gives the server and its address.
//
// The files are served by sirv (ETag and conditional requests, Range, the .br and .gz that
// the build writes beside each file); around it only the site's own rules: the headers of
// web/policy.mjs, GET and HEAD alone, nothing that is not a regular file inside the site
// (no dotfiles, no link out of it), and no request that can end the server.
import { lstatSync, realpathSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import sirv from 'sirv';

import { assetCacheControl, assetFolderPattern, pageCacheControl, responseHeaders } from './policy.mjs';

// A client gets this long to send its request line and headers, and the whole request; idle
// and half-sent connections are closed, checked every second, so many of them cannot wear
// the server down.
const headersTimeoutMs = 5000;
const requestTimeoutMs = 10000;
const maxConnections = 512;

class Refusal extends Error {
  constructor(status, reason) {
    super(reason);
    this.status = status;
  }
}

// The request's path as the names of its segments, decoded, with "index.html" for a folder.
// Malformed escapes are a bad request; a segment that is empty, starts with a dot (., ..,
// dotfiles) or holds a separator once decoded names nothing that is served.
function pathSegments(target) {
  const path = target.split(/[?#]/, 1)[0];
  if (!path.startsWith('/')) throw new Refusal(400, 'bad request');
  const segments = path.slice(1).split('/').map((segment) => {
    try {
      return decodeURIComponent(segment);
    } catch {
      throw new Refusal(400, 'bad request');
    }
  });
  if (segments.at(-1) === '') segments[segments.length - 1] = 'index.html';
  for (const segment of segments) {
    if (segment === '' || segment.startsWith('.') || /[/\\\0?#]/.test(segment)) throw new Refusal(404, 'not found');
  }
  return segments;
}

function inside(root, path) {
  return path === root || path.startsWith(root + sep);
}

// The file and the compressed forms of it that sirv may send in its place must each be a
// regular file, and neither they nor the folder that holds them may lead out of the site.
function checkServable(root, segments) {
  let realRoot;
  try {
    realRoot = realpathSync(root);
  } catch {
    throw new Refusal(404, 'not found');
  }
  const file = join(root, ...segments);
  try {
    if (!inside(realRoot, realpathSync(dirname(file)))) throw new Refusal(404, 'not found');
  } catch (error) {
    if (error instanceof Refusal) throw error;
    throw new Refusal(404, 'not found');
  }
  for (const candidate of [file, `${file}.br`, `${file}.gz`]) {
    let found;
    try {
      found = lstatSync(candidate);
    } catch {
      if (candidate === file) throw new Refusal(404, 'not found');
      continue;
    }
    if (found.isSymbolicLink()) {
      try {
        if (!inside(realRoot, realpathSync(candidate)) || !statSync(candidate).isFile()) throw new Refusal(404, 'not found');
      } catch (error) {
        if (error instanceof Refusal) throw error;
        throw new Refusal(404, 'not found');
      }
    } else if (!found.isFile()) {
      throw new Refusal(404, 'not found');
    }
  }
}

// Only the single ranges that sirv reads right: "bytes=first-last" and "bytes=first-". Any
// other form is left out, and the whole file is sent, as a server may.
function keepSimpleRange(request) {
  const range = request.headers.range;
  if (range === undefined) return;
  const match = /^bytes=(\d+)-(\d*)$/.exec(range.trim());
  if (!match || (match[2] !== '' && Number(match[2]) < Number(match[1]))) delete request.headers.range;
}

// The encodings the client accepts, with the q=0 ones that sirv would take for a yes left out.
function acceptedEncodings(request) {
  const header = request.headers['accept-encoding'] ?? '';
  return header.split(',').map((item) => item.trim().split(';')).filter(([name, ...params]) => {
    const quality = params.map((param) => /^\s*q\s*=\s*([\d.]+)\s*$/.exec(param)).find(Boolean);
    return name && !(quality && Number(quality[1]) === 0);
  }).map(([name]) => name.toLowerCase()).join(', ');
}

function refuse(response, status, reason) {
  if (response.headersSent) {
    response.destroy();
    return;
  }
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
  response.end(`${reason}\n`);
}

export function siteHandler(siteDir) {
  const root = resolve(siteDir);
  // dev: every request looks at the files as they are now, so a rebuild under a running
  // server is served as it is, never with the sizes of the files it replaced.
  const files = sirv(root, {
    dev: true,
    etag: true,
    gzip: true,
    brotli: true,
    extensions: [],
    dotfiles: false,
    setHeaders(response, pathname) {
      const first = pathname.split('/')[1] ?? '';
      response.setHeader('Cache-Control', assetFolderPattern.test(first) ? assetCacheControl : pageCacheControl);
      response.setHeader('Accept-Ranges', 'bytes');
    },
  });
  return (request, response) => {
    for (const [name, value] of Object.entries(responseHeaders)) response.setHeader(name, value);
    try {
      if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.setHeader('Allow', 'GET, HEAD');
        throw new Refusal(405, 'method not allowed');
      }
      const segments = pathSegments(request.url);
      checkServable(root, segments);
      // sirv is given the path as checked, not as sent.
      request.url = `/${segments.map(encodeURI).join('/')}`;
      request.headers['accept-encoding'] = acceptedEncodings(request);
      keepSimpleRange(request);
      // A file that goes between its check and its reading (a rebuild) ends that answer only.
      response.on('pipe', (source) => source.once('error', () => response.destroy()));
      files(request, response, () => refuse(response, 404, 'not found'));
    } catch (error) {
      if (error instanceof Refusal) refuse(response, error.status, error.message);
      // A file gone between sirv's look and its reading of it.
      else if (error.code === 'ENOENT') refuse(response, 404, 'not found');
      else refuse(response, 500, 'internal error');
    }
  };
}

export function serveSite(siteDir, port = 0) {
  const server = createServer({
    headersTimeout: headersTimeoutMs,
    requestTimeout: requestTimeoutMs,
    connectionsCheckingInterval: 1000,
  }, siteHandler(siteDir));
  server.maxConnections = maxConnections;
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', fail);
      // Once it listens, a failure to take a connection (out of descriptors) is the client's loss.
      server.on('error', (error) => console.error(`serve: ${error.message}`));
      const { port: bound } = server.address();
      done({ server, url: `http://127.0.0.1:${bound}/` });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const siteDir = process.argv[2] ?? 'build-web/site';
  const portText = process.argv[3] ?? process.env.PORT ?? '8080';
  const port = Number(portText);
  if (!/^\d+$/.test(portText) || port > 65535) {
    console.error(`serve: "${portText}" is not a port number (0 to 65535)`);
    process.exit(2);
  }
  try {
    statSync(join(siteDir, 'index.html'));
  } catch {
    console.error(`serve: ${join(siteDir, 'index.html')} not found: build the site first (make web)`);
    process.exit(1);
  }
  try {
    const { url } = await serveSite(siteDir, port);
    console.log(`Rattletumblekin is served at ${url} (Ctrl+C stops)`);
  } catch (error) {
    const why = error.code === 'EADDRINUSE' ? `port ${port} on 127.0.0.1 is in use: stop what serves there, or choose another (PORT=8000 make serve)`
      : `cannot listen on 127.0.0.1 port ${port}: ${error.message}`;
    console.error(`serve: ${why}`);
    process.exit(1);
  }
}
