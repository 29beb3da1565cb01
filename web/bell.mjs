// The terminal bell (the byte 7: a refused key at the prompt), heard and seen: a short, quiet
// beep in the manner of a PC speaker, and a brief flash of the grid's frame for those who
// cannot hear it. The beep can be muted, and the page remembers that.

const mutedKey = 'rattletumblekin.bellMuted';
const beepHz = 800;
const beepSeconds = 0.15;
const beepVolume = 0.05;
const flashMs = 150;

function storedMuted() {
  try {
    return localStorage.getItem(mutedKey) === 'true';
  } catch {
    return false;  // storage switched off: the switch still works for this visit
  }
}

function storeMuted(muted) {
  try {
    localStorage.setItem(mutedKey, String(muted));
  } catch {
    // as above
  }
}

export function createBell(frame, muteSwitch) {
  let muted = storedMuted();
  // Browsers let a page make a sound only once the user has pressed a key or tapped, so
  // the audio is set up then, and a bell before it is only seen.
  let audio = null;
  function wakeAudio() {
    const Context = window.AudioContext ?? window.webkitAudioContext;
    if (!Context) return;
    audio ??= new Context();
    if (audio.state === 'suspended') audio.resume();
  }
  for (const type of ['keydown', 'pointerdown', 'touchend']) {
    window.addEventListener(type, wakeAudio, { capture: true, passive: true });
  }

  function showMuted() {
    muteSwitch.setAttribute('aria-pressed', String(muted));
  }
  showMuted();
  muteSwitch.hidden = false;
  muteSwitch.addEventListener('mousedown', (event) => event.preventDefault());
  muteSwitch.addEventListener('click', () => {
    muted = !muted;
    storeMuted(muted);
    showMuted();
  });

  function beep() {
    const start = audio.currentTime;
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = 'square';
    tone.frequency.value = beepHz;
    // A short fade at the end, so the tone stops without a click.
    volume.gain.setValueAtTime(beepVolume, start);
    volume.gain.linearRampToValueAtTime(0, start + beepSeconds);
    tone.connect(volume).connect(audio.destination);
    tone.start(start);
    tone.stop(start + beepSeconds);
  }

  let flashTimer;
  function flash() {
    clearTimeout(flashTimer);
    frame.classList.add('bell');
    flashTimer = setTimeout(() => frame.classList.remove('bell'), flashMs);
  }

  return {
    ring() {
      flash();
      if (!muted && audio) beep();
    },
  };
}
