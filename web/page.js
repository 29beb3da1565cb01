// The page around the program: an 80 x 25 xterm.js terminal in the PC's text colours, the
// keys it sends passed on to the program, the program's bytes written to it unchanged, and
// a new start when the program has ended.
import { Terminal } from './xterm.mjs';
import createProgram from './rattletumblekin.js';
// Access: touch controls, the screen in words, the bell, calm motion, a failed start said.
import { createBell } from './bell.mjs';
import { createControls } from './controls.mjs';
import { loadFailureOf, noWebAssembly, responseFailure, showFailure } from './failure.mjs';
import { createNarration } from './narration.mjs';

// The 16 colours of the PC's text mode, in the terminal's palette order (SGR 30-37, 90-97).
const pcColours = {
  black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
  blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
  brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
  brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
};

const screen = document.getElementById('screen');
const failureNotice = document.getElementById('failure');

const term = new Terminal({
  cols: 80,
  rows: 25,
  // The grid is the whole terminal: what scrolls off the top is gone, as on the PC.
  scrollback: 0,
  fontSize: 16,
  // Box-drawing and block characters as whole cells drawn by xterm.js, not by the font: the
  // pips and bars without seams between their blocks, whatever fonts the machine has.
  customGlyphs: true,
  theme: { ...pcColours, background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000' },
});
// For browser tests, and for a curious user at the console.
window.term = term;

// The start comes in steps, each a task of its own, so that no one of them holds the thread
// long: making the terminal, opening it, the WebGL renderer (a module of its own, fetched
// beside the rest, so that the page's first frame does not wait for it) with the fitting of
// the grid, and the program. Until the renderer is chosen the grid is hidden (page.css), so
// that it is never seen at a size or with a renderer that is about to change.
const nextTask = () => new Promise((resume) => setTimeout(resume));
await nextTask();
term.open(screen);
// Fetched while the grid is fitted with the DOM renderer's cells; a renderer module that
// cannot be fetched leaves the DOM renderer to draw.
const webglModule = import('./addon-webgl.mjs').catch(() => null);
let webgl = null;

// Which renderer draws the grid, for tests and for a look in the inspector: "webgl", or
// "dom" (the glyphs then come from the monospace font).
function showRenderer(renderer) {
  document.body.dataset.renderer = renderer;
}

// The DOM renderer takes the glyphs from fonts. The site's own (cells.woff, from
// cell_font.py) has box-drawing and block characters that fill their cells, where those of
// a monospace font leave seams; it goes in front, for those alone and for the line's
// height. Loaded only for the DOM renderer: the WebGL renderer's cells stay as they are.
const cellFontFamily = 'Rattletumblekin Cells';
const cellFont = new FontFace(cellFontFamily, `url(${new URL('cells.woff', import.meta.url)})`);
async function drawCellsWithOwnFont() {
  if (cellFont.status !== 'unloaded') return;
  try {
    document.fonts.add(cellFont);
    await cellFont.load();
  } catch {
    return;  // the monospace font's glyphs, seams and all
  }
  term.options.fontFamily = `"${cellFontFamily}", ${term.options.fontFamily}`;
  fitFont();
}

function drawWithDom() {
  showRenderer('dom');
  drawCellsWithOwnFont();
}

// Only the WebGL renderer draws the glyphs itself. Without WebGL2, or once the browser has
// taken the context away for good (the addon waits a few seconds for it to come back),
// the DOM renderer takes over.
function drawWithWebgl() {
  if (!webgl) {
    drawWithDom();
    return;
  }
  const addon = new webgl.WebglAddon();
  try {
    term.loadAddon(addon);
  } catch {
    addon.dispose();
    drawWithDom();
    return;
  }
  addon.onContextLoss(() => {
    addon.dispose();
    drawWithDom();
    // The DOM renderer's cells are not rounded to whole pixels: a little wider.
    fitFont();
  });
  showRenderer('webgl');
}

// The largest whole font size at which the 80 x 25 cells fit the space the page leaves.
// Upright, the grid takes the whole width and as much height as that needs, and the
// controls the rest (page.css). The cells do not grow in proportion to the font (whole
// device pixels, and WebKit's WebGL grid rounds them again), so a size once found too large
// is not tried again: the steps would go back and forth between it and one a little too small.
const upright = window.matchMedia('(orientation: portrait)');
function fitFont() {
  const grid = term.element.querySelector('.xterm-screen');
  const space = screen.getBoundingClientRect();
  let tooLarge = Infinity;
  for (let attempt = 0; attempt < 8; ++attempt) {
    const { width, height } = grid.getBoundingClientRect();
    if (width === 0 || height === 0) return;
    const size = term.options.fontSize;
    const scale = upright.matches ? space.width / width : Math.min(space.width / width, space.height / height);
    if (scale < 1) tooLarge = Math.min(tooLarge, size);
    let next = Math.max(6, Math.floor(size * scale));
    if (scale < 1 && next === size) next = size - 1;
    next = Math.min(next, tooLarge - 1);
    if (next === size || next < 6) return;
    term.options.fontSize = next;
  }
}
// Fitted first with the DOM renderer's cells, so that the WebGL renderer draws its glyphs
// once, at about the size they keep, rather than at the first size and again at each step.
fitFont();
await nextTask();
webgl = await webglModule;
drawWithWebgl();
fitFont();
new ResizeObserver(fitFont).observe(screen);
upright.addEventListener('change', fitFont);
await nextTask();

// Access: the page's side of the bell, the screen in words, and the motion asked for.
const bell = createBell(screen, document.getElementById('mute'));
term.onBell(() => bell.ring());
const narration = createNarration(document.getElementById('narration'), document.getElementById('caption'));
const lessMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

// Cursor shapes (CSI n SP q) as asked for, but steady: a blinking cursor keeps the page
// busy while the prompt waits, some 4 % of a core with either renderer (the DOM renderer's
// CSS animation runs on every frame, the WebGL renderer redraws at every blink), and more
// where WebGL is drawn in software. 0 gives back the page's own shape.
const cursorShapes = ['block', 'block', 'block', 'underline', 'underline', 'bar', 'bar'];
term.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, (params) => {
  term.options.cursorStyle = cursorShapes[params[0] ?? 0] ?? 'block';
  return true;
});

// Bytes the terminal's keys sent that the program has not read yet, oldest first.
const input = [];
let wakeProgram = null;
let running = false;
let failed = false;
const encoder = new TextEncoder();

function sendKeys(text) {
  if (failed) return;
  if (!running) {
    startProgram();
    return;
  }
  controls.keysSent(text);
  for (const byte of encoder.encode(text)) input.push(byte);
  if (wakeProgram) wakeProgram();
}

term.onData(sendKeys);

// What the program is doing, for the page's looks and for tests: "running", "waiting" for
// a key with no time limit, or "ended".
function showState(state) {
  document.body.dataset.state = state;
}

// The program's wait for input: until a key comes or, when timeoutMs is not negative, the
// time runs out.
function inputArrival(timeoutMs) {
  if (timeoutMs < 0) showState('waiting');
  return new Promise((resolve) => {
    const timer = timeoutMs >= 0 ? setTimeout(wake, timeoutMs) : undefined;
    function wake() {
      clearTimeout(timer);
      wakeProgram = null;
      showState('running');
      controls.busy();
      resolve();
    }
    wakeProgram = wake;
  });
}

// Compiled once; each run is a fresh instance, as each run of the native program is a fresh
// process: its generator, screen and keyboard start as at load.
let compiledProgram;
async function compileProgram() {
  const response = await fetch(new URL('rattletumblekin.wasm', import.meta.url));
  if (!response.ok) throw responseFailure(response);
  try {
    return await WebAssembly.compileStreaming(response.clone());
  } catch (error) {
    if (error instanceof WebAssembly.CompileError) throw error;
    // A server that does not call the file application/wasm.
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

// The program cannot start: the page says why, and takes no keys for it.
function failToStart(failure) {
  failed = true;
  running = false;
  input.length = 0;
  controls.reset();
  showFailure(failureNotice, failure);
  console.error('Rattletumblekin could not start:', failure.message);
}

function instantiateWasm(imports, receiveInstance) {
  compiledProgram ??= compileProgram();
  compiledProgram
    .then((module) => WebAssembly.instantiate(module, imports))
    .then((instance) => receiveInstance(instance))
    .catch((error) => failToStart(loadFailureOf(error)));
  return {};
}

function programEnded(status, sentence) {
  running = false;
  input.length = 0;
  // The last screen stays; the next key, click or tap starts again.
  narration.say(sentence);
  controls.offer('ended');
  document.body.dataset.exitStatus = String(status);
  showState('ended');
}

// What the program waits for, and what the screen says now (empty when nothing is new).
function programWaits(awaited, sentence) {
  narration.say(sentence);
  controls.offer(awaited);
}

function startProgram() {
  if (failed) return;
  if (typeof WebAssembly !== 'object') {
    failToStart(noWebAssembly());
    return;
  }
  controls.reset();
  delete document.body.dataset.exitStatus;
  input.length = 0;
  term.reset();
  running = true;
  showState('running');
  createProgram({
    instantiateWasm,
    terminalWrite: (bytes) => term.write(bytes),
    inputWaiting: () => input.length,
    takeInput: (capacity) => Uint8Array.from(input.splice(0, capacity)),
    inputArrival,
    programWaits,
    programEnded,
    reducesMotion: () => lessMotion.matches,
  });
}

// Touch screens: a tap on the terminal is a key press, so it rolls; at the prompt it opens
// the on-screen keyboard instead; large buttons offer what the program waits for.
const controls = createControls({
  term,
  screen,
  sendKeys,
  startProgram: () => {
    if (!running) startProgram();
  },
});

screen.addEventListener('mousedown', () => {
  if (!running) startProgram();
});

term.focus();
startProgram();
