// The screen in words, as the program says it each time it waits (web/narration.cpp): a
// polite live region that screen readers read out as sentences come, and the latest one as
// a caption, for a screen too small to read the grid on.

// Enough for a user to read back the last few things said; older ones are let go.
const sentencesKept = 12;

export function createNarration(log, caption) {
  return {
    say(sentence) {
      if (!sentence) return;
      // A new line in a log is read out even when it says what the one before it said: the
      // same dice twice in a row are two rolls.
      const line = document.createElement('p');
      line.textContent = sentence;
      log.append(line);
      while (log.childElementCount > sentencesKept) log.firstElementChild.remove();
      caption.textContent = sentence;
    },
  };
}
