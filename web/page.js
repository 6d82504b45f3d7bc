// The page's glue: loads the WebAssembly with a progress bar, asks the
// server (while it loads) whether a file "Cheat.dat" lies beside the page,
// starts the game on the canvas, scales the canvas by whole device pixels,
// prompts for a click while the page has no focus, passes a click on the
// picture to the game (Z on the title and on "FIM DO JOGO"), wakes the
// sound on the first key press or click (browsers keep it suspended until
// then), offers
// the on-screen controls on touch devices, full screen, the mute button,
// "play again" after Esc, lists the records the game keeps (with their
// replays and the table to download, and the links that share them),
// plays a run shared as a link ("#watch=...") once its check, run in
// slices between frames with its progress shown, lets it through (the
// player may leave the check), keeps the page for offline
// play through its service worker, and offers the hooks the browser test
// uses.
'use strict';

(() => {
  // Stamped by the build: the build's name, the WebAssembly's size.
  const build = '@BUILD@';
  const wasmBytes = Number('@WASM_BYTES@') || 0;
  // The service worker's cache (sw.js), the same for every build.
  const cacheName = 'highway-borvale';
  const wasmUrl = `highway-borvale.wasm?v=${build}`;

  const $ = (id) => document.getElementById(id);
  const app = $('app');
  const stage = $('stage');
  const canvas = $('screen');
  const soundHint = $('sound-hint');
  const message = $('message');
  const loading = $('loading');
  const progress = $('loading-progress');
  const prompt = $('prompt');
  const ended = $('ended');
  const fullscreenButton = $('fullscreen');
  const muteButton = $('mute');

  const say = (text) => {
    message.textContent = text;
    message.hidden = text === '';
  };

  // ---- The picture's size ---------------------------------------------------
  // Each picture pixel becomes k x k device pixels, k the largest whole
  // number that fits the area; the rest is black. On a touch screen (a
  // phone, a tablet), where the picture's area is all the screen has to
  // give, a whole multiple that would leave more than a tenth of the area's
  // width or height unused gives way to the scale that fits, still with
  // sharp pixels (nearest neighbour). Only a picture smaller than 800 x 600
  // device pixels is smoothed.
  const place = () => {
    const ratio = window.devicePixelRatio || 1;
    const area = stage.getBoundingClientRect();
    const width = area.width;
    const height = area.height;
    if (width <= 0 || height <= 0) return;
    // Device pixels for a picture pixel, to fit the area.
    const fit = Math.min((width * ratio) / 800, (height * ratio) / 600);
    const k = Math.floor(fit);
    const whole = k >= 1 && (!document.body.classList.contains('touch') || k / fit >= 0.9);
    // The picture's size in whole device pixels.
    const deviceWidth = whole ? 800 * k : Math.max(1, Math.floor(800 * fit));
    const deviceHeight = whole ? 600 * k : Math.max(1, Math.floor((deviceWidth * 3) / 4));
    const w = deviceWidth / ratio;
    const h = deviceHeight / ratio;
    canvas.classList.toggle('smooth', !whole && fit < 1);
    // On whole device pixels of the screen (the area itself may start
    // between two, beside the touch controls), so that no picture pixel
    // straddles two.
    const left = Math.floor((area.left + (width - w) / 2) * ratio) / ratio - area.left;
    const top = Math.floor((area.top + (height - h) / 2) * ratio) / ratio - area.top;
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    canvas.style.left = `${left}px`;
    canvas.style.top = `${top}px`;
    window.highwayScale = whole ? k : deviceWidth / 800;
  };
  new ResizeObserver(place).observe(stage);
  let ratioQuery = null;
  const watchRatio = () => {
    // A change of zoom or a move to another screen changes the ratio.
    if (ratioQuery) ratioQuery.removeEventListener('change', onRatio);
    ratioQuery = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    ratioQuery.addEventListener('change', onRatio);
  };
  function onRatio() {
    watchRatio();
    place();
  }
  watchRatio();
  place();

  // ---- Touch devices ----------------------------------------------------------
  const touchDevice = () => matchMedia('(pointer: coarse)').matches;
  const showTouch = (on) => {
    document.body.classList.toggle('touch', on);
    place();
  };
  showTouch(touchDevice());
  // A touch screen beside a mouse shows its controls at the first touch.
  window.addEventListener('touchstart', () => showTouch(true), { capture: true, passive: true, once: true });

  // ---- Sound --------------------------------------------------------------------
  // The game makes its AudioContext when it opens the device; the hint
  // stays up while the browser holds it suspended.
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

  // ---- Offline --------------------------------------------------------------------
  // The service worker (sw.js) keeps a copy of the page's files, so that a
  // page once loaded starts again without a network; it asks the server
  // first for every file, so a new build is never held back. It also
  // answers the question about Cheat.dat, so that a missing file costs no
  // error in the page's console.
  const worker = (async () => {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return null;
    const workers = navigator.serviceWorker;
    try {
      const registering = workers.register('sw.js');
      // A page the worker serves already starts without waiting for the
      // registration, which may wait on the network (to see whether the
      // worker changed) as long as a silent network keeps it.
      if (workers.controller) {
        registering.catch(() => {});
        return workers.controller;
      }
      // The first visit: the worker takes the page over once it is ready.
      // One that fails to install, or takes too long, is not waited for.
      return await new Promise((resolve) => {
        workers.addEventListener('controllerchange', () => resolve(workers.controller), { once: true });
        setTimeout(() => resolve(workers.controller), 5000);
        registering.then((registration) => {
          const installing = registration.installing || registration.waiting;
          if (installing) {
            installing.addEventListener('statechange', () => {
              if (installing.state === 'redundant') resolve(null);
            });
          }
        }, () => resolve(null));
      });
    } catch (e) {
      return null;
    }
  })();

  // ---- Cheat.dat ----------------------------------------------------------------
  // The cheat key works only with a real Cheat.dat beside the page. A host
  // that answers every path with the page (as single-page hosting does)
  // serves HTML for it: that is not the file. Asked while the WebAssembly
  // loads, so that the answer costs no time.
  const looksLikePage = (reply, bytes) => {
    if (/html/i.test(reply.headers.get('Content-Type') || '')) return true;
    const head = new TextDecoder().decode(bytes.subarray(0, 256)).replace(/^\uFEFF/, '').trimStart().toLowerCase();
    return head.startsWith('<!doctype') || head.startsWith('<html');
  };
  // A server that has not answered in 10 seconds has no Cheat.dat for this
  // start (the service worker answers within 5, from its copy when the
  // network is silent).
  const cheatServed = (async () => {
    await worker;
    const control = new AbortController();
    const timer = setTimeout(() => control.abort(), 10000);
    try {
      const reply = await fetch('Cheat.dat', { cache: 'no-store', signal: control.signal });
      if (reply.status !== 200) return false;
      if (reply.redirected && !/\/Cheat\.dat$/.test(new URL(reply.url).pathname)) return false;
      return !looksLikePage(reply, new Uint8Array(await reply.arrayBuffer()));
    } catch (e) {
      return false;
    } finally {
      clearTimeout(timer);
    }
  })();

  // The browser's cache storage, when the page may use it (a sandboxed
  // frame may not: even looking at it throws).
  const cachesOpen = () => {
    try {
      return typeof caches !== 'undefined' && !!caches;
    } catch (e) {
      return false;
    }
  };

  // ---- The WebAssembly, with its progress -----------------------------------------
  const showProgress = (received) => {
    if (wasmBytes > 0) {
      progress.max = wasmBytes;
      progress.value = Math.min(received, wasmBytes);
    }
  };
  let wasmCopy = null;
  const instantiateWasm = (imports, receive) => {
    (async () => {
      const reply = await fetch(wasmUrl, { credentials: 'same-origin' });
      if (!reply.ok) throw new Error(`highway-borvale.wasm: ${reply.status}`);
      let body = reply.body;
      if (body && typeof TransformStream !== 'undefined') {
        let received = 0;
        body = body.pipeThrough(
          new TransformStream({
            transform(chunk, controller) {
              received += chunk.byteLength;
              showProgress(received);
              controller.enqueue(chunk);
            },
          }),
        );
      }
      // A copy for offline play, kept by the page itself on the first visit
      // (before the service worker has taken the page over), so that the
      // file is not downloaded twice.
      if (body && cachesOpen() && body.tee && !(navigator.serviceWorker && navigator.serviceWorker.controller)) {
        const [compile, keep] = body.tee();
        body = compile;
        wasmCopy = new Response(keep, { headers: { 'Content-Type': 'application/wasm' } });
      }
      const counted = new Response(body, { headers: { 'Content-Type': 'application/wasm' } });
      let result;
      if (WebAssembly.instantiateStreaming) {
        result = await WebAssembly.instantiateStreaming(counted, imports);
      } else {
        result = await WebAssembly.instantiate(await counted.arrayBuffer(), imports);
      }
      receive(result.instance, result.module);
    })().catch((e) => fail(e));
    return {};
  };

  // A frame sandboxed without allow-same-origin has an origin of its own
  // ("null"): the browser keeps it from fetching the WebAssembly (unless the
  // server allows every origin) and from any storage. The page says so in
  // words a player understands, with the address to open instead.
  // A page opened from the disk (file://) has such an origin too, and the
  // browser fetches nothing for it: it must come from a web server.
  const sandboxed = () => window.origin === 'null' || window.location.origin === 'null';
  const fail = (e) => {
    loading.hidden = true;
    if (window.location.protocol === 'file:') {
      say(
        'O jogo não abre direto do disco (file://): assim o navegador não deixa a página carregar o jogo (o arquivo ' +
          'WebAssembly). Abra-o por um servidor web, por exemplo, na pasta do jogo: python3 -m http.server 8000 ' +
          '--bind 127.0.0.1, e então http://127.0.0.1:8000/',
      );
    } else if (sandboxed()) {
      say(
        'O jogo não pode rodar neste quadro: a página que o mostra o isolou (sandbox sem allow-same-origin), e assim o ' +
          `navegador não deixa baixar o jogo (o arquivo WebAssembly). Abra o jogo em uma aba própria: ${window.location.href}`,
      );
    } else {
      say(`O jogo não pôde começar: ${e && e.message ? e.message : e}`);
    }
    console.error(e);
  };

  // ---- The focus ------------------------------------------------------------------
  // A page in a frame of another page, or a tab without the focus, shows the
  // game's picture with a prompt over it until it gets the focus; keys go
  // to the page only then.
  let game = null;
  let running = false;
  let started = false; // a run has started in this page
  const updatePrompt = () => {
    prompt.hidden = !(game && running && !document.hasFocus());
  };
  window.addEventListener('focus', updatePrompt);
  window.addEventListener('blur', updatePrompt);
  $('activate').addEventListener('click', () => {
    window.focus();
    canvas.focus({ preventScroll: true });
    updatePrompt();
  });

  // ---- Full screen and Esc ----------------------------------------------------------
  // Esc leaves full screen (and only that); otherwise it ends the game as on
  // the desktop. A browser that leaves full screen on Esc by itself may
  // still send the key just after: that one too only left full screen.
  let leftFullscreenAt = -Infinity;
  const fullscreenSupported = !!(app.requestFullscreen && document.fullscreenEnabled !== false);
  fullscreenButton.hidden = !fullscreenSupported;
  const updateFullscreenButton = () => {
    const on = !!document.fullscreenElement;
    fullscreenButton.textContent = on ? 'Sair da tela cheia' : 'Tela cheia';
    fullscreenButton.setAttribute('aria-label', fullscreenButton.textContent);
    if (!on) leftFullscreenAt = performance.now();
  };
  document.addEventListener('fullscreenchange', () => {
    updateFullscreenButton();
    place();
  });
  fullscreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else app.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
    // The keys go to the game, not to the button.
    fullscreenButton.blur();
  });
  window.addEventListener(
    'keydown',
    (e) => {
      if (e.key !== 'Escape' && e.key !== 'Esc') return;
      if (!document.fullscreenElement && performance.now() - leftFullscreenAt > 300) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    },
    true,
  );

  // ---- The on-screen controls ---------------------------------------------------------
  // Each control holds its key while a finger (or the mouse) is on it; a
  // finger sliding from one arrow to the next lets go of the first.
  const virtualKeys = { up: 38, down: 40, left: 37, right: 39, z: 90, p: 80 };
  for (const control of document.querySelectorAll('[data-key]')) {
    const vk = virtualKeys[control.dataset.key];
    const pointers = new Set();
    const press = (e) => {
      if (pointers.has(e.pointerId)) return;
      pointers.add(e.pointerId);
      if (pointers.size === 1) {
        control.classList.add('held');
        if (game) game._hb_key(vk, 1);
      }
    };
    const release = (e) => {
      if (!pointers.delete(e.pointerId) || pointers.size > 0) return;
      control.classList.remove('held');
      if (game) game._hb_key(vk, 0);
    };
    control.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (control.hasPointerCapture && control.hasPointerCapture(e.pointerId)) control.releasePointerCapture(e.pointerId);
      press(e);
    });
    control.addEventListener('pointerenter', (e) => {
      if (e.buttons & 1) press(e);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) control.addEventListener(type, release);
    control.addEventListener('contextmenu', (e) => e.preventDefault());
    // A control never keeps the focus: the keys go to the game.
    control.addEventListener('focus', () => control.blur());
  }
  const releaseControls = () => {
    for (const control of document.querySelectorAll('[data-key].held')) {
      control.classList.remove('held');
      if (game) game._hb_key(virtualKeys[control.dataset.key], 0);
    }
  };
  window.addEventListener('blur', releaseControls);

  // ---- A click on the picture -------------------------------------------------------
  // On the title and on "FIM DO JOGO" a click or a tap on the picture does
  // what Z does (the game holds Z until a tick has seen it); elsewhere it
  // does nothing, so that a tap in play never starts anything.
  canvas.addEventListener('click', () => {
    if (game) game._hb_tap();
  });

  // ---- The game ------------------------------------------------------------------------
  // `watched`: the run plays a shared run rather than the player's game.
  const onStart = (watched) => {
    running = true;
    started = true;
    ended.hidden = true;
    document.body.classList.toggle('watching', watched);
    $('shared').hidden = !watched;
    $('play-live').hidden = !watched;
    // The player's own game: a reload plays, rather than watching again.
    if (!watched && sharedLink()) history.replaceState(null, '', window.location.pathname + window.location.search);
    // A refused link's message stays over the first game's title.
    if (message.dataset.shared === 'kept') message.dataset.shared = '';
    else say('');
    updatePrompt();
  };
  const onEnd = (watched) => {
    running = false;
    audioContext = null;
    updateSoundHint();
    updatePrompt();
    releaseControls();
    // A watched run's end is said on the picture ("FIM DO REPLAY").
    $('ended-text').textContent = 'Fim de jogo.';
    $('ended-text').hidden = watched;
    $('watch-again').hidden = !watched;
    $('again').textContent = watched ? 'Jogar' : 'Jogar de novo';
    say(watched ? 'Fim do replay. "Assistir de novo" o mostra outra vez; "Jogar" começa um jogo seu.' : 'Fim. Clique em "Jogar de novo" para começar outra vez.');
    ended.hidden = false;
    (watched ? $('watch-again') : $('again')).focus({ preventScroll: true });
  };
  const playLive = (button) => {
    window.focus();
    button.blur();
    if (game) game._hb_play_again();
  };
  $('again').addEventListener('click', () => playLive($('again')));
  $('play-live').addEventListener('click', () => playLive($('play-live')));
  $('watch-again').addEventListener('click', () => {
    window.focus();
    $('watch-again').blur();
    if (hooks) watch('');
  });

  // ---- A run shared as a link ------------------------------------------------------------
  // The page's address with "#watch=" and the replay, compressed: the game
  // reads it (nothing of it is code), plays it headless to find the score
  // and phase it reaches, and plays it in the picture as the desktop's
  // --watch does. A link that is damaged, too long or holds no replay is
  // refused with a plain message, and the game starts as ever.
  const sharedLink = () => (window.location.hash.startsWith('#watch=') ? window.location.hash : '');
  const refusals = {
    damaged: 'Este link de replay está danificado (cortado ou alterado) e não pode ser assistido.',
    'too-long': 'Este link de replay é longo demais: um replay compartilhado tem no máximo 64 KB.',
    'not-a-replay': 'Este link não contém um replay do jogo e não pode ser assistido.',
    'too-long-to-verify': 'Este replay é longo demais para ser verificado: seu jogo não termina em 24 horas de jogo.',
    'not-a-link': 'Este não é um link de replay do jogo.',
  };
  const sharedText = (r) => {
    const marks = [];
    if (r.cheatFile) marks.push('com o arquivo de trapaça (Cheat.dat)');
    if (r.cheatLife) marks.push('trapaça: vida extra com F1');
    if (r.speed < 100) marks.push(`assistido: jogado a ${r.speed} % da velocidade`);
    return (
      `Replay compartilhado: ${r.score} pontos, fase ${r.phase}${r.gameEnded ? '' : ' (o jogo não termina no replay)'}` +
      ` · verificado pelo replay${r.checked ? '' : ' · link sem verificação (antigo)'}${marks.length ? ` · ${marks.join(' · ')}` : ''}`
    );
  };
  // Watches `link` (or, given '', the last run again). Its check plays the
  // replay headless in slices between the page's frames, each of a few
  // milliseconds, with its progress over the picture: the page never
  // freezes on a link, however long its run. "Cancelar" or Esc leaves the
  // check for the page as it was (the title, when no game has started).
  // Resolves to whether the run plays.
  const checkBox = $('checking');
  const checkLine = $('checking-text');
  const checkBar = $('checking-progress');
  let checks = 0; // counts the checks: the frames of one that gave way do nothing
  let leaveCheck = null; // leaves the check in progress
  const watch = (link) =>
    new Promise((resolve) => {
      if (leaveCheck) leaveCheck(false);
      const check = ++checks;
      // Intervals a slice: grown or shrunk to take about 6 ms (a fixed
      // number when the tests set one).
      const fixed = Number(window.highwayCheckSlice) || 0;
      let slice = fixed || 5000;
      const reply = (pointer) => JSON.parse(hooks.text(pointer));
      const done = (played) => {
        checkBox.hidden = true;
        leaveCheck = null;
        ++checks;
        resolve(played);
      };
      const next = (result) => {
        if (check !== checks) return;
        if (result.checking) {
          const part = Math.min(99, Math.floor((100 * result.done) / Math.max(1, result.of)));
          checkLine.textContent = `Verificando o replay… ${part} %`;
          checkBar.value = part;
          checkBox.hidden = false;
          requestAnimationFrame(() => {
            if (check !== checks) return;
            const from = performance.now();
            const result = reply(game._hb_watch_step(slice));
            if (!fixed) slice = Math.max(1000, Math.min(slice * 2, 1e6, Math.round((slice * 6) / Math.max(0.5, performance.now() - from))));
            next(result);
          });
          return;
        }
        window.highwayShared = result;
        done(result.ok);
        if (!result.ok) {
          console.warn(`highway-borvale: the shared run was refused: ${result.error}`);
          message.dataset.shared = 'kept';
          say(refusals[result.why] || refusals.damaged);
          if (!started) game._hb_play_again();
          return;
        }
        message.dataset.shared = '';
        $('shared').textContent = sharedText(result);
        say('');
      };
      // Left by the player (or for another link: `play` false): the page
      // loses the link, and plays when nothing has started yet.
      leaveCheck = (play) => {
        game._hb_watch_cancel();
        done(false);
        if (!play) return;
        if (sharedLink()) history.replaceState(null, '', window.location.pathname + window.location.search);
        if (!started) game._hb_play_again();
      };
      next(reply(hooks.withStrings([link], ([buffer]) => game._hb_watch(buffer))));
    });
  $('check-cancel').addEventListener('click', () => leaveCheck && leaveCheck(true));
  window.addEventListener(
    'keydown',
    (e) => {
      if (!leaveCheck || (e.key !== 'Escape' && e.key !== 'Esc')) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      leaveCheck(true);
    },
    true,
  );
  window.addEventListener('hashchange', () => {
    const link = sharedLink();
    if (link && hooks) watch(link);
  });

  // Keeps this build's files for offline play once the game runs: the
  // WebAssembly that arrived (on the first visit the service worker did not
  // see it come), and any other file the cache lacks. The files of other
  // builds go, and so do the caches older pages kept a build in each.
  const ownFiles = [
    './',
    `page.css?v=${build}`,
    `page.js?v=${build}`,
    `highway-borvale.js?v=${build}`,
    `clock.js?v=${build}`,
    wasmUrl,
    'manifest.webmanifest',
    'icons/32.png',
    'icons/64.png',
    'icons/128.png',
    'icons/256.png',
  ].map((file) => new URL(file, document.baseURI).href);
  const keepForOffline = async () => {
    const copy = wasmCopy;
    wasmCopy = null;
    try {
      if (!cachesOpen() || !(await worker)) throw new Error('no cache');
      const cache = await caches.open(cacheName);
      const wasm = new URL(wasmUrl, document.baseURI).href;
      if (copy && !(await cache.match(wasm))) await cache.put(wasm, copy);
      else if (copy && copy.body) copy.body.cancel().catch(() => {});
      for (const file of ownFiles) {
        if (!(await cache.match(file))) await cache.add(new Request(file, { cache: 'no-cache' }));
      }
      for (const request of await cache.keys()) {
        const v = new URL(request.url).searchParams.get('v');
        if (v !== null && v !== build) await cache.delete(request);
      }
      for (const name of await caches.keys()) {
        if (name.startsWith('highway-borvale-')) await caches.delete(name);
      }
    } catch (e) {
      // Without storage the page still plays online.
      if (copy && copy.body) copy.body.cancel().catch(() => {});
    }
  };

  // ---- The game's hooks ------------------------------------------------------------
  // What the page asks the game, once the WebAssembly has come.
  let hooks = null;
  const makeHooks = (module) => {
    const text = (pointer) => (pointer ? module.UTF8ToString(pointer) : null);
    // Calls `call` with the strings copied into the module's memory.
    const withStrings = (strings, call) => {
      const buffers = strings.map((s) => {
        const size = module.lengthBytesUTF8(s) + 1;
        const buffer = module._malloc(size);
        module.stringToUTF8(s, buffer, size);
        return buffer;
      });
      try {
        return call(buffers);
      } finally {
        for (const buffer of buffers) module._free(buffer);
      }
    };
    const string = (v) => (typeof v === 'string' ? v : '');
    return {
      text,
      withStrings,
      error: () => text(module._hb_last_error()),
      // The records, best first: [{score, phase, when, assisted, cheat, replay}],
      // `replay` the name of the replay's file.
      records: () => JSON.parse(text(module._hb_records_json())),
      // The table's text, records.txt, as the desktop keeps it.
      table: () => text(module._hb_records_table()),
      // A record's replay by its file's name, or null.
      replay: (file) => withStrings([file], ([name]) => text(module._hb_record_replay(name))),
      // Hands over a record an older page kept: its place, 0 when not among
      // the best, -1 when it is not a record, -2 when it could not be kept now.
      importRecord: (r) =>
        withStrings([string(r.when), string(r.file), string(r.replay)], ([when, file, replay]) =>
          module._hb_import_record(Number(r.score), Number(r.phase), r.cheat ? 1 : 0, when, file, replay),
        ),
      // The link that shares a record (by its replay file's name) for this
      // page, or null with the reason in error().
      recordLink: (file) =>
        withStrings([file, window.location.href.split('#')[0]], ([name, page]) => text(module._hb_record_link(name, page))),
      muted: () => module._hb_muted() !== 0,
      toggleMute: () => module._hb_toggle_mute() !== 0,
    };
  };

  // ---- Records ------------------------------------------------------------------------
  // The ten best games of this browser, each with its session's replay,
  // kept by the game in the browser's storage in the desktop's own table.
  // The page lists them with every replay and the table (records.txt) to
  // download, so that the desktop program's --verify --records DIR checks
  // a folder holding them. The list is a drawer over the picture, opened
  // and closed by its button in the line below it (and by the drawer's own
  // button), so that it never takes room from the picture.
  const recordsBox = document.getElementById('records');
  const recordsButton = $('records-button');
  const openRecords = (open) => {
    recordsBox.hidden = !open;
    recordsButton.setAttribute('aria-expanded', open ? 'true' : 'false');
  };
  recordsButton.addEventListener('click', () => {
    openRecords(recordsBox.hidden);
    // The keys go to the game, not to the button.
    recordsButton.blur();
  });
  let recordUrls = [];
  const downloadLink = (label, name, text) => {
    const a = document.createElement('a');
    a.textContent = label;
    a.download = name;
    a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    recordUrls.push(a.href);
    return a;
  };
  let migrating = false;
  const showRecords = () => {
    if (!hooks || migrating) return;
    for (const url of recordUrls) URL.revokeObjectURL(url);
    recordUrls = [];
    recordsBox.replaceChildren();
    const list = hooks.records();
    recordsButton.hidden = !list.length;
    recordsButton.textContent = `Recordes (${list.length})`;
    if (!list.length) {
      openRecords(false);
      return;
    }
    const title = document.createElement('h2');
    title.textContent = 'Recordes';
    const close = document.createElement('button');
    close.type = 'button';
    close.textContent = 'Fechar';
    close.addEventListener('click', () => {
      openRecords(false);
      close.blur();
    });
    title.append(close);
    const ol = document.createElement('ol');
    for (const r of list) {
      const li = document.createElement('li');
      const marks = [r.cheat ? 'trapaça' : '', r.assisted ? 'assistido' : ''].filter((m) => m);
      li.textContent = `${r.score} pontos, fase ${r.phase}, ${r.when}${marks.length ? ` (${marks.join(', ')})` : ''} `;
      const replay = hooks.replay(r.replay);
      if (replay !== null) li.append(downloadLink('replay', r.replay, replay), shareButton(r, list.indexOf(r) + 1));
      ol.append(li);
    }
    recordsBox.append(title, ol, downloadLink('tabela (records.txt)', 'records.txt', hooks.table()), linkField);
  };

  // The game keeps its records and its settings in the browser's storage.
  // What the storage refuses is said in the line below the picture, with
  // the reason, until the same kind of access goes through: a storage
  // that cannot be read (turned off for the site) keeps nothing, from the
  // start; a write refused (the storage full) is a record, or the sound's
  // choice, not kept.
  const storageNote = $('storage');
  const refused = {};
  const refusalWords = {
    full: 'o espaço do navegador para este site está cheio',
    off: 'o navegador não deixa este site guardar dados (armazenamento desativado ou bloqueado)',
    other: 'o navegador recusou o acesso ao seu armazenamento',
  };
  const onStorage = (key, access, refusal) => {
    refused[`${/^highway-borvale\/settings\//.test(key) ? 'settings' : 'records'} ${access}`] = refusal;
    const unread = refused['records read'] || refused['settings read'];
    const lines = [];
    if (unread) lines.push(`Os recordes e a escolha do som não serão guardados: ${refusalWords[unread]}.`);
    else {
      if (refused['records write']) lines.push(`Recorde não guardado: ${refusalWords[refused['records write']]}.`);
      if (refused['settings write']) lines.push(`A escolha do som não foi guardada: ${refusalWords[refused['settings write']]}.`);
    }
    storageNote.textContent = lines.join(' ');
    storageNote.hidden = !lines.length;
  };

  // Each record's button copies the link that shares it; the link also
  // shows in a field below the list, to copy by hand where the browser
  // keeps the clipboard from the page.
  const linkField = document.createElement('label');
  linkField.hidden = true;
  const linkLabel = document.createElement('span');
  const linkText = document.createElement('input');
  linkText.type = 'text';
  linkText.readOnly = true;
  linkText.setAttribute('aria-label', 'Link do replay');
  linkField.append(linkLabel, linkText);
  const copied = async (link) => {
    try {
      await navigator.clipboard.writeText(link);
      return true;
    } catch (e) {
      try {
        linkText.select();
        return document.execCommand('copy');
      } catch (e2) {
        return false;
      }
    }
  };
  const shareButton = (r, place) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'copiar link';
    button.setAttribute('aria-label', `Copiar o link que compartilha o ${place}º recorde`);
    button.addEventListener('click', async () => {
      button.blur();
      const link = hooks.recordLink(r.replay);
      if (link === null) {
        linkLabel.textContent = `O ${place}º recorde não cabe em um link: ${hooks.error()}`;
        linkText.value = '';
        linkField.hidden = false;
        return;
      }
      linkLabel.textContent = `Link do ${place}º recorde (${r.score} pontos):`;
      linkText.value = link;
      linkField.hidden = false;
      const ok = await copied(link);
      button.textContent = ok ? 'link copiado' : 'copie o link abaixo';
      setTimeout(() => {
        button.textContent = 'copiar link';
      }, 3000);
    });
    return button;
  };

  // An older page kept its records under a key of its own: each is handed
  // over to the game's table, and the key goes. One the storage refused
  // now keeps the key for the next visit (handing a record over again is
  // harmless); one that is not a record is let go.
  const oldRecordsKey = 'highway-borvale-records';
  const migrateOldRecords = () => {
    let old = null;
    try {
      old = localStorage.getItem(oldRecordsKey);
    } catch (e) {
      return;
    }
    if (old === null) return;
    let list = [];
    try {
      list = JSON.parse(old);
    } catch (e) {
      list = [];
    }
    let refused = false;
    migrating = true;
    try {
      for (const r of Array.isArray(list) ? list : []) {
        const place = hooks.importRecord(r && typeof r === 'object' ? r : {});
        if (place < 0) console.warn(`highway-borvale: an old record was not handed over: ${hooks.error()}`);
        if (place === -2) refused = true;
      }
    } finally {
      migrating = false;
    }
    if (refused) return;
    try {
      localStorage.removeItem(oldRecordsKey);
    } catch (e) {
      // It is handed over again next time: no record comes twice.
    }
  };

  // ---- Mute ---------------------------------------------------------------------------
  // The button turns the sound off and on as M does, the same choice, kept
  // by the game in its settings so that it outlives a reload; it shows the
  // state whichever changed it.
  const showMute = (muted) => {
    muteButton.textContent = muted ? 'Som: desligado' : 'Som: ligado';
    muteButton.setAttribute('aria-pressed', muted ? 'true' : 'false');
  };
  muteButton.addEventListener('click', () => {
    if (hooks) showMute(hooks.toggleMute());
    // The keys go to the game, not to the button.
    muteButton.blur();
  });

  // ---- The frames' clock ----------------------------------------------------------------
  // The game runs a frame at each of the display's frames. The page's own
  // animation frames would have the browser run a frame of the whole page
  // each time (style, paint, a commit to the compositor), though only the
  // canvas changes and the canvas goes to the screen by itself: a worker's
  // animation frames (clock.js) come at the same moments and cost none of
  // that. The page's own frames run until the worker ticks, and again if
  // it fails or stops; a hidden page has no frames either way.
  const frames = (() => {
    let frame = null; // the game's frame: (time in ms) => whether it goes on
    let worker = null; // the clock worker, while it may tick
    let ticking = false; // it has ticked: its frames drive the game
    let lastTick = 0; // when it last ticked, or was asked to (performance.now())
    let looping = false; // the page's own frames run
    let watch = 0; // the timer that minds the worker
    const wanted = () => frame !== null && !document.hidden;
    const run = (now) => {
      if (frame && !frame(now)) frame = null;
    };
    const ownFrames = () => {
      if (looping || ticking || !wanted()) return;
      looping = true;
      const loop = (now) => {
        if (!ticking && frame) run(now);
        if (!ticking && wanted()) requestAnimationFrame(loop);
        else looping = false;
      };
      requestAnimationFrame(loop);
    };
    const dropWorker = () => {
      if (worker) worker.terminate();
      worker = null;
      ticking = false;
      clearInterval(watch);
      ownFrames();
    };
    const update = () => {
      if (worker) {
        worker.postMessage({ run: wanted() });
        lastTick = performance.now();
      }
      ownFrames();
    };
    try {
      worker = new Worker(`clock.js?v=${build}`);
      worker.onmessage = (event) => {
        const data = event.data;
        // Anything but a frame's time: the worker has no animation frames.
        if (typeof data !== 'number') {
          dropWorker();
          return;
        }
        lastTick = performance.now();
        ticking = true;
        if (!document.hidden) run(data - performance.timeOrigin);
        if (frame === null && worker) worker.postMessage({ run: false });
      };
      worker.onerror = dropWorker;
      // A worker that does not tick within a second of being asked to, or
      // stops while the page wants frames, leaves them to the page's own.
      watch = setInterval(() => {
        if (worker && wanted() && performance.now() - lastTick > 1000) dropWorker();
      }, 1000);
    } catch (e) {
      // No worker here: the page's own frames.
      worker = null;
    }
    document.addEventListener('visibilitychange', update);
    return {
      // The game's frames from now on, in place of any before.
      source(gameFrame) {
        frame = gameFrame;
        update();
      },
      // Where the frames come from: 'worker' or 'page'.
      from: () => (ticking ? 'worker' : 'page'),
    };
  })();

  const start = async () => {
    const modulePromise = createHighwayBorvale({
      canvas,
      instantiateWasm,
      frameSource: frames.source,
      locateFile: (file) => `${file}?v=${build}`,
      onAudioContext(context) {
        audioContext = context;
        context.addEventListener('statechange', updateSoundHint);
        updateSoundHint();
      },
      onGameError(text) {
        say(`highway-borvale: ${text}`);
        console.error(`highway-borvale: ${text}`);
      },
      onGameStart: onStart,
      onGameEnd: onEnd,
      onRecordsChanged: () => showRecords(),
      onStorage,
      onMuteChanged: showMute,
    });
    const [module, cheat] = await Promise.all([modulePromise, cheatServed]);
    game = module;
    hooks = makeHooks(module);
    installHooks(module);
    migrateOldRecords();
    showRecords();
    showMute(hooks.muted());
    muteButton.disabled = false;
    loading.hidden = true;
    const link = sharedLink();
    module._hb_begin(cheat ? 1 : 0, link ? 0 : 1);
    // A refused link leaves the player's game to start as ever.
    if (link) await watch(link);
    window.highwayReady = true;
    keepForOffline();
  };

  // ---- Hooks for tests and tools -------------------------------------------------------
  const installHooks = (module) => {
    const { text, withStrings } = hooks;
    // The build's name, as the build stamped it into this script.
    window.highwayBuild = build;
    // The current tick's trace line (the JSON of a desktop --trace line),
    // or null before the first tick.
    window.highwayTraceLine = () => text(module._hb_trace_line()) || null;
    // Where the game's frames come from: 'worker' (the clock worker's
    // animation frames) or 'page' (the page's own).
    window.highwayFrames = () => frames.from();
    // {tick, interval, shown, skipped, running, active, enabled, cheat}
    window.highwayStatus = () => JSON.parse(text(module._hb_status()));
    // The day's challenge seed of a UTC date, as the server and the
    // desktop have it.
    window.highwayDailySeed = (year, month, day) => module._hb_daily_seed(year, month, day) >>> 0;
    // The records this browser keeps, best first (as hb_records_json has
    // them), and the table's text.
    window.highwayRecords = () => ({ list: hooks.records(), table: hooks.table() });
    // Whether the sound is muted (by M or the button).
    window.highwayMuted = () => hooks.muted();
    // Watches a shared run (a link with "#watch=..."): once its check has
    // ended, what hb_watch says.
    window.highwayWatch = (link) => watch(link).then(() => window.highwayShared);
    // Runs a whole replay headless, back to back as the desktop's
    // --headless --replay does, and returns its trace lines (header first).
    // With showLastFrame the run's last frame is put on the canvas (pause
    // the game with P first and let a frame draw its pause card, or its
    // next frame covers it).
    window.highwayRunReplay = (replayText, showLastFrame = false) => {
      const result = withStrings([replayText], ([buffer]) => text(module._hb_run_replay(buffer, showLastFrame ? 1 : 0)));
      if (result === null) throw new Error(text(module._hb_last_error()));
      const lines = result.split('\n');
      if (lines.length && lines[lines.length - 1] === '') lines.pop();
      return lines;
    };
    // The sound: {state: the AudioContext's state or null, voices: starts so far}.
    window.highwaySound = () => ({
      state: module.hbAudio ? module.hbAudio.context.state : null,
      voices: module.hbAudio ? module.hbAudio.voices || 0 : 0,
    });
  };

  start().catch(fail);
})();
