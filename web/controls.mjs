// Buttons for what the program waits for, large enough for a finger: at the dice-count
// prompt "1 die", "2 dice", the on-screen keyboard and Enter; after a roll "Roll" and
// "Esc"; after a report a key to go on; after the end "Play again". The program says what
// it waits for (web/main.cpp), so the page never guesses it from the grid. Each button
// sends the keys a keyboard would; keys typed at the terminal go to the program as ever.

// Ctrl+U empties the line as Escape does, without the pause that tells a lone Escape from
// the start of a key's sequence: so "1 die" is a 1 whatever was typed before.
const emptyLine = '\x15';

// A touch that moves less than this and ends this soon is a tap; anything else (a pinch,
// a pan of a zoomed page) is the browser's.
const tapSlopPx = 10;
const tapMs = 500;

export function createControls({ term, screen, sendKeys, startProgram }) {
  const buttons = [...document.querySelectorAll('#buttons [data-offer]')];
  let awaited = null;
  let busy = false;
  // The on-screen keyboard was opened by a touch for the line, and closes once it is entered.
  let keyboardForLine = false;

  function openKeyboard(byTouch) {
    // Digits, a sign and a point: a number is what the prompt asks for.
    term.textarea.setAttribute('inputmode', 'decimal');
    term.textarea.setAttribute('enterkeyhint', 'done');
    if (byTouch) keyboardForLine = true;
    // A phone shows its keyboard when an input takes the focus, not for one that has it.
    term.blur();
    term.focus();
  }

  function closeKeyboard() {
    term.textarea.removeAttribute('inputmode');
    term.textarea.removeAttribute('enterkeyhint');
    if (keyboardForLine) term.blur();
    keyboardForLine = false;
  }

  const actions = {
    'one-die': () => sendKeys(`${emptyLine}1\r`),
    'two-dice': () => sendKeys(`${emptyLine}2\r`),
    'type-number': (event) => openKeyboard(event.pointerType === 'touch' || event.pointerType === 'pen'),
    enter: () => sendKeys('\r'),
    roll: () => sendKeys('\r'),
    escape: () => sendKeys('\x1b'),
    continue: () => sendKeys('\r'),
    restart: () => startProgram(),
  };

  for (const button of buttons) {
    // A button does not take the keyboard away from the terminal.
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', (event) => {
      // While the program draws, it waits for nothing: a tap then would only be a key
      // typed ahead, which the next wait does not take as its answer.
      if (busy || button.dataset.offer !== awaited) return;
      actions[button.id](event);
    });
  }

  function show() {
    const hadFocus = buttons.includes(document.activeElement);
    for (const button of buttons) {
      button.hidden = button.dataset.offer !== awaited;
      if (button.hidden) button.removeAttribute('aria-disabled');
      else button.setAttribute('aria-disabled', String(busy));
    }
    document.body.dataset.awaiting = busy ? 'nothing' : awaited ?? 'nothing';
    // Someone on the buttons stays on them: the first of the new ones takes the focus.
    if (hadFocus && document.activeElement.hidden) buttons.find((button) => !button.hidden)?.focus();
  }

  // A tap on the grid: at the prompt it opens the keyboard, after the end it starts again,
  // otherwise it is a key press. Taps only: a pinch or a pan is left to the browser, so
  // the page can still be zoomed over the grid.
  let touch = null;
  screen.addEventListener('touchstart', (event) => {
    const [first] = event.touches;
    touch = event.touches.length === 1 ? { x: first.clientX, y: first.clientY, atMs: event.timeStamp } : null;
  }, { capture: true, passive: true });
  screen.addEventListener('touchmove', (event) => {
    const [first] = event.touches;
    if (touch && (event.touches.length !== 1 || Math.hypot(first.clientX - touch.x, first.clientY - touch.y) > tapSlopPx)) {
      touch = null;
    }
  }, { capture: true, passive: true });
  screen.addEventListener('touchend', (event) => {
    const tapped = touch && event.touches.length === 0 && event.timeStamp - touch.atMs < tapMs;
    touch = null;
    if (!tapped) return;
    // No mouse events after the tap: they would give the terminal the focus, and with it
    // the on-screen keyboard, at every roll.
    event.preventDefault();
    if (awaited === 'line' && !busy) openKeyboard(true);
    else if (awaited === 'ended') startProgram();
    else sendKeys('\r');
  }, { capture: true, passive: false });

  return {
    // Keys on their way to the program, from the keyboard or a button: Enter at the prompt
    // ends the line, so the on-screen keyboard opened for it goes (and does not stand over
    // the tumble that follows).
    keysSent(text) {
      if (awaited === 'line' && text.includes('\r')) closeKeyboard();
    },
    // What the program waits for now: 'line', 'roll', 'key', or 'ended'.
    offer(what) {
      if (awaited === 'line' && what !== 'line') closeKeyboard();
      awaited = what;
      busy = false;
      show();
    },
    // The program has its answer and goes on: the buttons wait with it.
    busy() {
      if (busy) return;
      busy = true;
      show();
    },
    // A new run: nothing is offered until it asks.
    reset() {
      awaited = null;
      busy = false;
      show();
    },
  };
}
