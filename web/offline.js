// Play without a network: the service worker that the build makes (sw.js, beside the page)
// keeps every file of this build on the first visit, and later visits start from it.
// Registered once the page has loaded, so that it does not compete with the page for the
// network: the worker then finds the page's files in the browser's cache.
function registerWorker() {
  navigator.serviceWorker.register('sw.js').catch((error) => {
    console.warn('Rattletumblekin will not be kept for offline play:', error);
  });
}

if ('serviceWorker' in navigator) {
  if (document.readyState === 'complete') registerWorker();
  else window.addEventListener('load', registerWorker, { once: true });
}
