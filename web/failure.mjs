// When the program cannot start, the page says so in words, what failed and what to try,
// instead of showing a black grid that waits for ever.

export class LoadFailure extends Error {
  constructor(what, tryThis) {
    super(what);
    this.tryThis = tryThis;
  }
}

const reloadLater = 'Reload the page; if it happens again, the site itself is at fault: try later, or tell whoever runs it.';

// What went wrong while the program's file was fetched and compiled, in the user's terms.
export function loadFailureOf(error) {
  if (error instanceof LoadFailure) return error;
  if (typeof WebAssembly === 'object' && error instanceof WebAssembly.CompileError) {
    return new LoadFailure('The program file (rattletumblekin.wasm) arrived damaged and cannot be run.', reloadLater);
  }
  if (error instanceof TypeError) {
    return new LoadFailure('The program file (rattletumblekin.wasm) could not be loaded: the connection failed.',
      'Check that the device is online, then reload the page.');
  }
  return new LoadFailure(`The program could not be started (${error?.message ?? error}).`, reloadLater);
}

export function noWebAssembly() {
  return new LoadFailure('This browser does not run WebAssembly, which Rattletumblekin is made of.',
    'Try a current version of Firefox, Chromium or Safari; if WebAssembly was switched off (some strict ' +
    'security settings do that), switch it on for this page.');
}

export function responseFailure(response) {
  return new LoadFailure(`The program file (rattletumblekin.wasm) could not be loaded: the server answered ${response.status}.`,
    reloadLater);
}

export function showFailure(element, failure) {
  const what = document.createElement('p');
  what.textContent = failure.message;
  const tryThis = document.createElement('p');
  tryThis.textContent = failure.tryThis;
  element.replaceChildren(what, tryThis);
  element.hidden = false;
  document.body.dataset.state = 'failed';
}
