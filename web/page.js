// The page's glue: asks the server once whether a file "Cheat.dat" lies
// beside the page (the cheat key works only then), starts the game on the
// canvas, wakes the sound on the first key press or click (browsers keep it
// suspended until then), and offers the hooks the browser test uses.
'use strict';

(async () => {
  const canvas = document.getElementById('screen');
  const soundHint = document.getElementById('sound-hint');
  const message = document.getElementById('message');

  const say = (text) => {
    message.textContent = text;
    message.hidden = false;
  };

  // The sound: the game makes its AudioContext when it opens the device;
  // the hint stays up while the browser holds it suspended.
  let audioContext = null;
  const updateSoundHint = () => {
    soundHint.hidden = !(audioContext && audioContext.state === 'suspended');
  };
  const wakeSound = () => {
    const context = audioContext;
    if (context && context.state === 'suspended' && !context.hbWaking) {
      context.hbWaking = true;
      const done = () => {
        context.hbWaking = false;
        updateSoundHint();
      };
      context.resume().then(done, done);
    }
  };
  window.addEventListener('keydown', wakeSound, true);
  window.addEventListener('pointerdown', wakeSound, true);

  // Cheat.dat: one question to the server, before the game starts. A server
  // that does not answer HEAD is asked with GET.
  let cheatPresent = false;
  try {
    let reply = await fetch('Cheat.dat', { method: 'HEAD', cache: 'no-store' });
    if (reply.status === 405 || reply.status === 501) {
      reply = await fetch('Cheat.dat', { cache: 'no-store' });
    }
    cheatPresent = reply.ok;
  } catch (e) {
    cheatPresent = false;
  }

  const game = await createHighwayBorvale({
    canvas,
    cheatPresent,
    onAudioContext(context) {
      audioContext = context;
      context.addEventListener('statechange', updateSoundHint);
      updateSoundHint();
    },
    onGameError(text) {
      say('highway-borvale: ' + text);
      console.error('highway-borvale: ' + text);
    },
    onGameEnd() {
      audioContext = null;
      updateSoundHint();
      say('Fim. Recarregue a página para jogar de novo.');
    },
  });

  // Hooks for tests and tools.
  const text = (pointer) => game.UTF8ToString(pointer);
  // The current tick's trace line (the JSON of a desktop --trace line), or
  // null before the first tick.
  window.highwayTraceLine = () => text(game._hb_trace_line()) || null;
  // {tick, interval, running, active, enabled, cheat}
  window.highwayStatus = () => JSON.parse(text(game._hb_status()));
  // Runs a whole replay headless, back to back as the desktop's
  // --headless --replay does, and returns its trace lines (header first).
  // With showLastFrame the run's last frame is put on the canvas (pause the
  // game with P first, or its next frame covers it).
  window.highwayRunReplay = (replayText, showLastFrame = false) => {
    const size = game.lengthBytesUTF8(replayText) + 1;
    const buffer = game._malloc(size);
    game.stringToUTF8(replayText, buffer, size);
    const result = game._hb_run_replay(buffer, showLastFrame ? 1 : 0);
    game._free(buffer);
    if (!result) throw new Error(text(game._hb_last_error()));
    const lines = text(result).split('\n');
    if (lines.length && lines[lines.length - 1] === '') lines.pop();
    return lines;
  };
  // The sound: {state: the AudioContext's state or null, voices: starts so far}.
  window.highwaySound = () => ({
    state: game.hbAudio ? game.hbAudio.context.state : null,
    voices: game.hbAudio ? (game.hbAudio.voices || 0) : 0,
  });
  window.highwayReady = true;
})().catch((e) => {
  const message = document.getElementById('message');
  message.textContent = 'O jogo não pôde começar: ' + e;
  message.hidden = false;
  console.error(e);
});
