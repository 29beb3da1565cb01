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

// The request's path as the names of its segments, decoded, with "index.html" for a folder;
// or, for a path that names nothing of the site, the status to answer with: 400 for a
// malformed escape, 404 for a segment that is empty, starts with a dot (., .., dotfiles) or
// holds a separator once decoded.
function pathSegments(target) {
  const path = target.split(/[?#]/, 1)[0];
  if (!path.startsWith('/')) return { status: 400 };
  const segments = [];
  for (const raw of path.slice(1).split('/')) {
    try {
      segments.push(decodeURIComponent(raw));
    } catch {
      return { status: 400 };
    }
  }
  if (segments.at(-1) === '') segments[segments.length - 1] = 'index.html';
  const named = segments.every((segment) => segment !== '' && !segment.startsWith('.') && !/[/\\\0?#]/.test(segment));
  return named ? { segments } : { status: 404 };
}

function inside(root, path) {
  return path === root || path.startsWith(root + sep);
}

// realpath, or null for a path that is not there.
function realPath(path) {
  try {
    return realpathSync(path);
  } catch {
    return null;
  }
}

// Whether sirv may send the file: it and the compressed forms that sirv may send in its place
// must each be a regular file, and neither they nor the folder that holds them may lead out
// of the site.
function servable(root, segments) {
  const realRoot = realPath(root);
  const file = join(root, ...segments);
  const folder = realPath(dirname(file));
  if (!realRoot || !folder || !inside(realRoot, folder)) return false;
  return [file, `${file}.br`, `${file}.gz`].every((candidate) => {
    let found;
    try {
      found = lstatSync(candidate);
    } catch {
      return candidate !== file;  // only the compressed forms may be missing
    }
    if (!found.isSymbolicLink()) return found.isFile();
    const target = realPath(candidate);
    return target !== null && inside(realRoot, target) && statSync(target).isFile();
  });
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
        refuse(response, 405, 'method not allowed');
        return;
      }
      const { segments, status } = pathSegments(request.url);
      if (status === 400) {
        refuse(response, 400, 'bad request');
        return;
      }
      if (status || !servable(root, segments)) {
        refuse(response, 404, 'not found');
        return;
      }
      // sirv is given the path as checked, not as sent.
      request.url = `/${segments.map(encodeURI).join('/')}`;
      request.headers['accept-encoding'] = acceptedEncodings(request);
      keepSimpleRange(request);
      // A file that goes between its check and its reading (a rebuild) ends that answer only.
      response.on('pipe', (source) => source.once('error', () => response.destroy()));
      files(request, response, () => refuse(response, 404, 'not found'));
    } catch (error) {
      // A file gone between the checks and sirv's look at it.
      refuse(response, error.code === 'ENOENT' ? 404 : 500, error.code === 'ENOENT' ? 'not found' : 'internal error');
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
