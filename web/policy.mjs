// What the site lets a browser do, and how long a browser may keep each of its files: the one
// place of both, for the build (web/build-site.mjs writes the policy into the page) and for
// make serve (web/serve.mjs sends it, with the other headers, on every answer).

// Nothing but what the page loads, each from the site itself: its scripts and the WebAssembly
// they compile, the program's file fetched (connect), the DOM renderer's font of whole cells,
// the icons, the manifest and the service worker. Nothing inline but styles, nothing from
// another origin: xterm.js sizes and colours its grid with <style> elements and style
// attributes that it writes at run time, so those cannot be listed in advance.
const policyDirectives = [
  "default-src 'none'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "style-src 'self' 'unsafe-inline'",
  "connect-src 'self'",
  "font-src 'self'",
  "img-src 'self'",
  "manifest-src 'self'",
  "worker-src 'self'",
  "base-uri 'none'",
  "form-action 'none'",
];

// As the page's <meta http-equiv>, for a plain static host that sends no headers of ours.
export const contentSecurityPolicy = policyDirectives.join('; ');

export const responseHeaders = {
  // frame-ancestors is obeyed only in a header.
  'Content-Security-Policy': [...policyDirectives, "frame-ancestors 'none'"].join('; '),
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
};

// Every file but the page itself and its service worker lives in a folder named by a hash of
// the contents of all of them, so a new build gets new addresses: those files may be kept for
// good, and a page can only ever load files of its own build.
export const assetFolderPattern = /^[0-9a-f]{16}$/;
export const assetCacheControl = 'public, max-age=31536000, immutable';
// The page and the service worker: asked again each time, answered "not modified" mostly.
export const pageCacheControl = 'no-cache';
