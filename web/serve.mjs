// Serves the built site on this machine only, for playing and for the browser test.
//   node web/serve.mjs [SITE_DIR] [PORT]     (defaults: build-web/site, 8080; PORT 0: any free)
// Prints the address once it listens. As a module, serveSite(dir, port) does the same and
// gives the server and its address.
import { createReadStream, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.woff': 'font/woff',
};

export function serveSite(siteDir, port = 0) {
  const root = resolve(siteDir);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
    let size = -1;
    try {
      if (file.startsWith(root + sep)) size = statSync(file).isFile() ? statSync(file).size : -1;
    } catch {
      size = -1;
    }
    if (size < 0) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
      return;
    }
    response.writeHead(200, {
      'content-type': types[extname(file)] ?? 'application/octet-stream',
      'content-length': size,
      'cache-control': 'no-cache',
    });
    createReadStream(file).pipe(response);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      done({ server, url: `http://127.0.0.1:${bound}/` });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const siteDir = process.argv[2] ?? 'build-web/site';
  const port = Number(process.argv[3] ?? process.env.PORT ?? 8080);
  try {
    statSync(join(siteDir, 'index.html'));
  } catch {
    console.error(`${siteDir}/index.html not found: build the site first (make web)`);
    process.exit(1);
  }
  const { url } = await serveSite(siteDir, port);
  console.log(`Rattletumblekin is served at ${url} (Ctrl+C stops)`);
}
