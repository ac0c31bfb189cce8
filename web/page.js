// The page around the game: it fetches the data files, keeps the picture
// as large as the browser window allows, passes the keyboard to the game,
// plays its sound, and keeps the saved files in the browser's storage.
// The game itself (grimblewheel.js and .wasm) runs the machine.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const headless = params.has('headless');
  const settings = window.grimbleSettings;
  const squarePixels = params.has('square-pixels') || settings.get('window', 'square-pixels');
  // ?record: the session is recorded into the page's file system and offered
  // as a download on F8, on the button and when the game ends. A page that a
  // board serves records every session too, for the world table (world.js),
  // and downloads only on F8 and the button.
  let recording = params.has('record');
  const downloads = recording;
  // ?replay=URL (of this page's own site) plays a recording in real time; a
  // recording dropped on the page or chosen comes back here as "dropped".
  const replay = params.get('replay');
  const recordingFile = '/recording.gwrec';
  // The page's picture: drawn by WebGL as the window scales it where the
  // browser has WebGL on a graphics card (?webgl: in software too), else
  // the 320 x 200 picture itself, which the browser enlarges with sharp
  // pixels. Either is "desynchronized": each picture goes straight to the
  // browser's compositor instead of waiting for the page's next rendering,
  // which costs the browser a good part less.
  const screen = document.getElementById('screen');
  const sharp = window.grimbleSharpGl(screen, params.has('webgl'));
  // The picture at 320 x 200, as the game shows it: what F12 saves.
  const source = sharp ? document.createElement('canvas') : screen;
  source.width = 320;
  source.height = 200;
  const sourceContext = source.getContext('2d', { desynchronized: !sharp });
  let drawPending = false;
  if (sharp) {
    sharp.restored = () => {
      const whole = sourceContext.getImageData(0, 0, 320, 200).data;
      sharp.put(whole, 0, 200, 0, 320);
      sharp.draw();
    };
  }

  // The page's data folder is the game's installed data, read-only: the game
  // keeps its saved files in the user's folder, and the page keeps that in
  // the browser's storage.
  const saveDir = '/saved/grimblewheel/';
  // A link may not write the player's stored table: a headless run keeps
  // its saved files only in the page's test mode (?storage with ?test), and
  // a replay never keeps any.
  const testMode = params.has('test');
  const useStorage = replay === null && (!headless || (testMode && params.has('storage')));
  const store = window.grimbleStore;
  const savedPrefix = 'grimblewheel:saved:';
  const damagedPrefix = 'grimblewheel:damaged:';

  // What tests and measurements read off the page.
  const page = window.grimble;
  Object.assign(page, {
    firstPictureMs: null,  // performance.now() of the first picture that is not all black
    exitStatus: null,
    running: false,
    replaying: replay !== null,
    yields: 0,             // the game's yields so far
  });

  // ---- The picture -------------------------------------------------------

  // The room the picture has: the whole window, less what the touch
  // controls take (touch.js).
  function layout() {
    const aspect = squarePixels ? 320 / 200 : 4 / 3;
    const room = page.room ? page.room() : { width: innerWidth, height: innerHeight };
    const width = Math.max(1, Math.min(room.width, room.height * aspect));
    const height = width / aspect;
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    if (sharp) {
      const ratio = devicePixelRatio || 1;
      sharp.resize(Math.round(width * ratio), Math.round(height * ratio));
      sharp.draw();
    }
  }

  // A box of the picture changed: `width` columns from `left` of the rows
  // top .. top + rows - 1, which `rgba` holds whole. Only the box is drawn,
  // so the browser draws again only that part of the page.
  page.show = function (rgba, top, rows, left, width) {
    sourceContext.putImageData(new ImageData(rgba, 320, rows), 0, top, left, 0, width, rows);
    if (sharp) {
      sharp.put(rgba, top, rows, left, width);
      // The boxes of one picture come in one task: drawn once, after them.
      if (!drawPending) {
        drawPending = true;
        queueMicrotask(() => {
          drawPending = false;
          sharp.draw();
        });
      }
    }
    if (page.firstPictureMs === null) {
      for (let i = 0; i < rgba.length; i += 4) {
        if (rgba[i] | rgba[i + 1] | rgba[i + 2]) {
          page.firstPictureMs = performance.now();
          break;
        }
      }
    }
  };

  // The picture shown now, 320 x 200 RGBA, for tests.
  page.pixelsBase64 = () => toBase64(sourceContext.getImageData(0, 0, 320, 200).data);

  addEventListener('resize', layout);
  layout();
  page.layout = layout;

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
  }

  // A file name for now: grimblewheel-YYYYMMDD-HHMMSS.EXTENSION.
  function stampedName(extension) {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `grimblewheel-${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
      `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.${extension}`;
  }

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function saveScreenshot() {
    source.toBlob((blob) => download(blob, stampedName('png')), 'image/png');
  }

  // The recording as the game has written it: whole blocks, so that a copy
  // taken during the game replays up to its last yield.
  page.offerRecording = () => {
    const bytes = Module.FS.readFile(recordingFile);
    download(new Blob([bytes], { type: 'application/octet-stream' }), stampedName('gwrec'));
  };

  // The game's next yield writes what it has and offers the file.
  function askForRecording() {
    Module.ccall('grimble_ask_recording', null, [], []);
    wake();
  }

  // The buttons show while the mouse moves, and keep out of the way in play.
  const buttons = document.getElementById('buttons');
  let buttonTimer = 0;
  addEventListener('mousemove', () => {
    buttons.classList.add('shown');
    clearTimeout(buttonTimer);
    buttonTimer = setTimeout(() => buttons.classList.remove('shown'), 2000);
  });
  buttons.addEventListener('mousedown', (e) => e.preventDefault());  // keep the focus off them
  document.getElementById('fullscreen').addEventListener('click', () => {
    startSound();
    toggleFullscreen();
  });
  const recordingButton = document.getElementById('recording');
  recordingButton.hidden = !recording;
  recordingButton.addEventListener('click', () => {
    if (page.running) askForRecording();
  });
  // Closing the tab would lose the part of the game not yet downloaded.
  addEventListener('beforeunload', (e) => {
    if (downloads && page.running) e.preventDefault();
  });

  // ---- Time: the game's yields ---------------------------------------------

  let pendingWake = null;
  let timer = 0;
  // Timers shorter than a few milliseconds are stretched by the browser; a
  // message comes back at once.
  const channel = new MessageChannel();
  channel.port1.onmessage = () => wake();

  function wake() {
    if (!pendingWake) return;
    const resolve = pendingWake;
    pendingWake = null;
    clearTimeout(timer);
    resolve();
  }

  page.wait = function (ms) {
    ++page.yields;
    // A controller is read at each wake-up: while one is plugged in, often.
    if (page.padsConnected && page.padsConnected()) ms = Math.min(ms, 8);
    return new Promise((resolve) => {
      pendingWake = resolve;
      if (ms >= 1) timer = setTimeout(wake, ms);
      else channel.port2.postMessage(0);
    });
  };

  // ---- Keys ------------------------------------------------------------------

  // The page's own keys, decided here from the key itself: while the game
  // sleeps, a call into it returns a promise rather than its answer.
  function portKey(e) {
    if (e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')))
      return 'fullscreen';
    if (e.code === 'F12') return 'screenshot';
    if (e.code === 'F9' || e.code === 'F10') return 'volume';  // the game's host changes it
    return null;
  }

  // Browser shortcuts with Ctrl or the system key, and F5, stay the browser's.
  function browsersKey(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5';
  }

  addEventListener('keydown', (e) => {
    if (!page.running) return;
    if (browsersKey(e)) return;
    keyOrTouch(e.code, true);
    startSound();
    if (recording && e.code === 'F8') {
      e.preventDefault();
      if (!e.repeat) askForRecording();
      return;
    }
    Module.ccall('grimble_key_down', null, ['string', 'number', 'number', 'number'],
      [e.code, e.altKey ? 1 : 0, e.getModifierState('NumLock') ? 1 : 0, e.repeat ? 1 : 0]);
    e.preventDefault();  // arrows, Space and Tab must not scroll or move the focus
    const own = portKey(e);
    if (own === 'fullscreen') {
      if (!e.repeat) toggleFullscreen();
    } else if (own === 'screenshot') {
      if (!e.repeat) saveScreenshot();
    } else if (!own && e.key.length === 1 && !e.altKey) {
      Module.ccall('grimble_text', null, ['string'], [e.key]);
    }
    wake();
  });

  addEventListener('keyup', (e) => {
    if (!page.running) return;
    keyOrTouch(e.code, false);
    if (recording && e.code === 'F8') return e.preventDefault();
    Module.ccall('grimble_key_up', null, ['string'], [e.code]);
    e.preventDefault();
    wake();
  });

  addEventListener('blur', () => {
    if (!page.running) return;
    keyOrTouch(null, false);  // every key let go
    Module.ccall('grimble_blur', null, [], []);
    wake();
  });

  // ---- Sound -------------------------------------------------------------------

  let sound = null;
  let samplesPulled = 0;
  // The game's host puts the sound to sleep a second after the last tone
  // and wakes it for the next: the browser's audio threads stop meanwhile.
  let soundAsleep = false, soundSleeps = 0, soundWakes = 0;
  page.audioOut = null;
  // Whether the page sounds, how many samples its audio node took and how
  // often the sound slept and woke, for tests.
  page.sound = () => ({ state: sound ? sound.state : 'none', samplesPulled, soundSleeps, soundWakes });
  page.soundSleeps = (asleep) => {
    soundAsleep = asleep;
    if (asleep) ++soundSleeps;
    else ++soundWakes;
    if (!sound) return;
    if (asleep) sound.suspend();
    else if (!page.hidden()) sound.resume();
  };

  // The player's volume (F9 and F10), kept for the next visit and shown over
  // the picture's top left corner for two seconds, as in the window.
  page.volume = () => settings.get('sound', 'volume');
  const notice = document.getElementById('notice');
  let noticeTimer = 0;
  page.showNotice = (text) => {
    const r = screen.getBoundingClientRect();
    // At the picture's foot: the game's score lines are at its top.
    notice.style.left = r.left + 'px';
    notice.style.bottom = (innerHeight - r.bottom) + 'px';
    notice.style.fontSize = Math.max(10, Math.round(r.height / 25)) + 'px';
    notice.textContent = text;
    notice.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { notice.hidden = true; }, 2000);
  };
  page.volumeChanged = (percent) => {
    settings.set('sound', 'volume', percent);
    page.showNotice(`VOLUME ${percent}%`);
  };

  // Browsers let a page sound only after a key, a tap or a click. The
  // samples go to an AudioWorklet; where the browser has none (a page not
  // served from a secure address), to a ScriptProcessorNode.
  function render(count) {
    const out = new Float32Array(count);
    if (page.running && !page.hidden()) {
      page.audioOut = out;
      Module._grimble_audio(count);
      samplesPulled += count;
    }
    return out;
  }

  const workletSource = headless ? Promise.resolve(null) :
    fetch('audio-worklet.js').then((r) => (r.ok ? r.text() : null)).catch(() => null);

  function startSound() {
    if (sound || headless || !page.running) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    sound = new Context({ sampleRate: 44100 });
    const context = sound;
    if (context.audioWorklet) {
      // Fetched with the page's other files, so one build's files play together.
      workletSource.then((source) => {
        if (!source) throw new Error('audio-worklet.js is missing');
        return context.audioWorklet.addModule(
          URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      }).then(() => {
        const node = new AudioWorkletNode(context, 'grimblewheel-speaker',
          { numberOfInputs: 0, outputChannelCount: [1] });
        node.port.onmessage = (e) => {
          const block = render(e.data);
          node.port.postMessage(block, [block.buffer]);
        };
        node.connect(context.destination);
        page.soundPath = 'AudioWorklet';
      }).catch((e) => console.error(`grimblewheel: no sound: ${e.message}`));
    } else {
      const node = context.createScriptProcessor(1024, 0, 1);
      node.onaudioprocess = (e) => e.outputBuffer.getChannelData(0).set(render(1024));
      node.connect(context.destination);
      page.soundPath = 'ScriptProcessorNode';
    }
    if (!soundAsleep) context.resume();
  }
  addEventListener('mousedown', startSound);
  addEventListener('touchstart', startSound);

  // ---- Saved files: the browser's storage ---------------------------------------

  function crc32(bytes) {
    let crc = -1;
    for (const b of bytes) {
      crc ^= b;
      for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1));
    }
    return (crc ^ -1) >>> 0;
  }

  function toBase64(bytes) {
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }

  function fromBase64(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function encode(bytes) {
    return JSON.stringify({ size: bytes.length, crc32: crc32(bytes), base64: toBase64(bytes) });
  }

  // The bytes of a stored file, or null if they cannot be read back whole.
  function decode(stored) {
    try {
      const entry = JSON.parse(stored);
      const bytes = fromBase64(entry.base64);
      if (bytes.length !== entry.size || crc32(bytes) !== entry.crc32) return null;
      return bytes;
    } catch (e) {
      return null;
    }
  }

  // Puts a saved file (bytes in base64) into the storage, for tests.
  page.storeSavedFile = (name, base64) => {
    store.set(savedPrefix + name, encode(fromBase64(base64)));
  };

  function loadSavedFiles(FS) {
    FS.mkdirTree(saveDir);
    const keys = store.keys().filter((key) => key && key.startsWith(savedPrefix));
    for (const key of keys) {
      const name = key.slice(savedPrefix.length);
      const stored = store.get(key);
      const bytes = stored === null ? null : decode(stored);
      if (bytes) {
        try {
          FS.writeFile(saveDir + name, bytes);
        } catch (e) { /* a name the file system refuses: as if not stored */ }
        continue;
      }
      // Kept aside rather than overwritten by the next save; with the
      // storage full it stays where it is, unused.
      const keptAs = store.set(damagedPrefix + name, stored) ? damagedPrefix + name : key;
      if (keptAs !== key) store.remove(key);
      console.error(`grimblewheel: ${name}: the stored copy cannot be read; the shipped one is ` +
        `used, and the damaged copy is kept in the browser's storage as "${keptAs}"`);
      page.problems.push(`The stored ${name} is damaged: the game starts with the shipped one ` +
        `(the damaged copy is kept as "${keptAs}").`);
    }
    // The game replaces a saved file by renaming a finished temporary file
    // over it: that moment is when the storage takes the new contents, in one
    // step; if the storage refuses, the rename fails and the game says so.
    const rename = FS.rename;
    FS.rename = function (from, to) {
      if (to.startsWith(saveDir)) {
        if (!store.set(savedPrefix + to.slice(saveDir.length), encode(FS.readFile(from))))
          throw new FS.ErrnoError(28);  // ENOSPC
      }
      return rename.call(FS, from, to);
    };
  }

  // ---- Start -------------------------------------------------------------------

  async function fetchBytes(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return new Uint8Array(await response.arrayBuffer());
  }

  // A link may name only files of the page's own site: another origin is
  // never asked for anything.
  function sameOriginUrl(value, what) {
    let url;
    try {
      url = new URL(value, location.href);
    } catch (e) {
      throw new Error(`${what}: "${value}" is not an address`);
    }
    if (url.origin !== location.origin)
      throw new Error(`${what}: only files of this site are taken, not "${value}"`);
    return url.href;
  }

  // A headless run holds the page until it ends, so a script from a link
  // may be at most 64 KiB and reach at most five minutes of virtual time
  // (about a second in the page: a minute of busy play takes some 0.2 s).
  const kScriptMaxBytes = 64 * 1024;
  const kHeadlessMaxMs = 300000;
  function checkHeadlessScript(bytes) {
    if (bytes.length > kScriptMaxBytes)
      throw new Error(`script: ${bytes.length} bytes; a headless run in the page takes at most ${kScriptMaxBytes}`);
    let time = 0, last = 0;
    // Lines as the native parser reads them: split at LF, blanks and tabs
    // trimmed, and a CR before the LF.
    for (const line of new TextDecoder().decode(bytes).split('\n')) {
      const m = /^[ \t]*(\+?)(\d+)[ \t]+(\S+)[ \t]*(.*?)[ \t\r]*$/.exec(line);
      if (!m) continue;
      time = m[1] ? time + Number(m[2]) : Number(m[2]);
      let until = time;
      if (m[3] === 'tap') until += Number((/\S+\s+(\d+)/.exec(m[4]) || [0, 60])[1]);
      if (m[3] === 'type') until += 120 * m[4].length;
      last = Math.max(last, until);
    }
    if (last > kHeadlessMaxMs)
      throw new Error(`script: it runs to ${last} ms; a headless run in the page stops at most at ${kHeadlessMaxMs} ms`);
  }

  const droppedKey = 'grimblewheel:dropped-recording';
  // A recording is checked by its size before it is read: the page holds it
  // whole, and hands a dropped one to the next page through the tab's
  // session storage (some 5 MB). 2 MiB is some two hours of play, twice
  // what a board takes.
  const kRecordingMaxBytes = 2 * 1024 * 1024;
  const tooLarge = (what, bytes) =>
    `${what}: ${bytes} bytes is larger than any recording the page takes (at most ${kRecordingMaxBytes})`;
  // The declared size first, then the bytes as they come, up to the limit.
  async function fetchRecording(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    const declared = Number(response.headers.get('Content-Length'));
    if (declared > kRecordingMaxBytes) {
      response.body.cancel();
      throw new Error(tooLarge('replay', declared));
    }
    const reader = response.body.getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > kRecordingMaxBytes) {
        reader.cancel();
        throw new Error(tooLarge('replay', `more than ${kRecordingMaxBytes}`));
      }
      parts.push(value);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }
  async function fetchInputs() {
    const list = new TextDecoder().decode(await fetchBytes('data/files.txt'));
    const names = list.split('\n').filter((n) => n);
    const files = await Promise.all(names.map((n) => fetchBytes('data/' + n)));
    const script = params.get('script') ?
      await fetchBytes(sameOriginUrl(params.get('script'), 'script')) : null;
    if (script && headless) checkHeadlessScript(script);
    let recorded = null;
    if (replay === 'dropped') {
      // A file dropped or chosen on the page, handed over through the tab's
      // own session storage and taken out at once.
      let text = null;
      try {
        text = sessionStorage.getItem(droppedKey);
        sessionStorage.removeItem(droppedKey);
      } catch (e) { /* no session storage */ }
      if (text === null) throw new Error('replay: the dropped recording is gone; drop it again');
      recorded = fromBase64(text);
    } else if (replay !== null) {
      recorded = await fetchRecording(sameOriginUrl(replay, 'replay'));
    }
    return { names, files, script, recorded };
  }

  // A recording dropped on the page, or chosen with the button, plays in a
  // fresh page.
  page.playRecordingFile = async (file) => {
    if (file.size === 0) return page.tell(`${file.name} is empty: not a Grimblewheel recording.`);
    if (file.size > kRecordingMaxBytes) return page.tell(`${tooLarge(file.name, file.size)}.`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    try {
      sessionStorage.setItem(droppedKey, toBase64(bytes));
      sessionStorage.setItem(`${droppedKey}:name`, file.name);
    } catch (e) {
      page.tell('The recording is too large to hand over to the page.');
      return;
    }
    const next = new URLSearchParams();
    next.set('replay', 'dropped');
    if (params.has('trace')) next.set('trace', '');
    location.search = next.toString();
  };
  addEventListener('dragover', (e) => e.preventDefault());
  addEventListener('drop', (e) => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) page.playRecordingFile(file);
  });

  function arguments_() {
    const args = ['--data', '/data'];
    if (squarePixels) args.push('--square-pixels');
    if (headless) {
      args.push('--headless');
      if (params.get('clock')) args.push('--clock', params.get('clock'));
      if (params.has('timedemo')) {
        // ?timedemo=N plays the script N times, the later runs timed apart.
        args.push('--timedemo');
        if (/^[1-9]\d{0,5}$/.test(params.get('timedemo'))) args.push(params.get('timedemo'));
      }
    }
    if (params.has('trace')) args.push('--trace', '/trace.jsonl');
    if (recording) args.push('--record', recordingFile);
    if (params.get('script')) args.push('--script', '/script.txt');
    if (replay !== null) args.push('--replay', '/replay.gwrec');
    return args;
  }

  function ended(status, message) {
    if (page.exitStatus !== null) return;  // told by the game and by the runtime
    page.running = false;
    page.exitStatus = status;
    if (downloads) page.offerRecording();
    if (headless) return;
    document.body.classList.add('ended');
    const end = document.getElementById('ended');
    // A fatal stop says why, naming the file.
    if (!message && status !== 0) message = lastComplaint;
    if (message) {
      const reason = document.getElementById('ended-reason');
      reason.textContent = `Grimblewheel stopped: ${message}`;
      reason.hidden = false;
    }
    end.hidden = false;
    if (status !== 0) document.getElementById('ended-status').textContent = `Exit status ${status}.`;
    offerToSetAside(message || '');
    const again = document.getElementById('again');
    again.focus();
    // Any key plays again, once the keys of the last game are let go.
    setTimeout(() => addEventListener('keydown', (e) => {
      if (!browsersKey(e)) playAgain();
    }), 300);
    again.addEventListener('click', playAgain);
  }

  // A stored file that stopped the game (it passed its check but does not
  // read) would stop every run: the end page offers to keep it aside, as a
  // damaged one is, and to start with the shipped one.
  function offerToSetAside(message) {
    const m = new RegExp(`^${saveDir}([^:]+):`).exec(message);
    if (!m || !useStorage || store.get(savedPrefix + m[1]) === null) return;
    const name = m[1];
    const button = document.getElementById('set-aside');
    button.textContent = `Set the stored ${name} aside and play with the shipped one`;
    button.hidden = false;
    button.addEventListener('click', () => {
      const stored = store.get(savedPrefix + name);
      if (!store.set(damagedPrefix + name, stored))
        console.error(`grimblewheel: ${name}: the storage is full; the stored copy is removed, not kept`);
      store.remove(savedPrefix + name);
      playAgain();
    });
  }

  // A normal game: without the replay, script or headless run of this one.
  function playAgain() {
    const next = new URLSearchParams(params);
    for (const key of ['replay', 'script', 'headless']) next.delete(key);
    if (next.toString() === params.toString()) location.reload();
    else location.search = next.toString();
  }

  // The program's own last word, for a stop that is not the game's (a
  // recording that does not read): said on the end page, not only in the
  // console, with the recording's own name for the page's copy of it.
  let lastComplaint = '';
  function printErr(text) {
    console.error(text);
    if (text.startsWith('grimblewheel: '))
      lastComplaint = text.slice('grimblewheel: '.length).replace('/replay.gwrec', replayName());
  }
  function replayName() {
    if (replay !== 'dropped') return decodeURIComponent(replay.split(/[?#]/)[0].split('/').pop());
    try {
      return sessionStorage.getItem(`${droppedKey}:name`) || 'the dropped recording';
    } catch (e) {
      return 'the dropped recording';
    }
  }

  // A replay says that it is one, and whose: the file's name, or for a
  // board's Watch link the run's name, game and score; and each game over
  // it shows, with its score.
  if (replay !== null && !headless) {
    const note = document.getElementById('replay-note');
    let whose = `Replay of ${replayName()}`;
    note.textContent = whose;
    note.hidden = false;
    const run = /^\/api\/v1\/runs\/([^/]+)\/recording$/.exec(new URL(replay, location.href).pathname);
    if (run) {
      fetch(`/api/v1/runs/${run[1]}`).then((r) => (r.ok ? r.json() : null)).then((answer) => {
        if (!answer || typeof answer.name !== 'string') return;
        const over = (answer.games || []).filter((g) => g.over);
        const game = over.find((g) => g.game === answer.game) || (over.length === 1 ? over[0] : null);
        whose = `Replay of ${answer.name}'s run` + (game ? `, game ${game.game}: score ${game.score}` : '');
        note.textContent = whose;
      }).catch(() => {});
    }
    page.gameOver = (game, score) => { note.textContent = `${whose} · game ${game} over: score ${score}`; };
  }

  page.ended = ended;
  page.files = () => Module.FS.readdir('/').filter((n) => Module.FS.isFile(Module.FS.stat('/' + n).mode));
  page.fileBase64 = (name) => toBase64(Module.FS.readFile(name));

  const inputs = fetchInputs();
  inputs.catch(() => {});  // reported when the game would start

  // ---- Messages, pause, controllers ------------------------------------------------

  // A line for the player above the picture, until clicked away.
  const message = document.getElementById('message');
  page.tell = (text) => {
    const line = document.createElement('p');
    line.textContent = text;
    message.appendChild(line);
    message.hidden = false;
  };
  message.addEventListener('click', () => { message.hidden = true; });
  // What went wrong with the storage, told once per visit.
  page.showProblems = () => {
    for (const text of page.problems.splice(0)) page.tell(text);
  };

  // A hidden tab stands still, as the window does when minimised: the game
  // sits out its pause at its next yield, and the sound is held.
  const pauseWhenHidden = settings.get('window', 'pause-when-minimised') && !headless;
  page.hidden = () => pauseWhenHidden && document.visibilityState === 'hidden';
  document.addEventListener('visibilitychange', () => {
    if (!sound) return wake();
    if (page.hidden()) sound.suspend();
    else if (page.running && !soundAsleep) sound.resume();
    wake();
  });
  // The game let go of every key (a pause): the touch controls show it.
  page.keysReleased = () => {
    if (page.touchReleased) page.touchReleased();
  };

  // The controller's settings, as the window's settings file names them.
  page.applyPadSettings = () => {
    const controller = settings.section('controller');
    for (const [name, value] of Object.entries(controller)) {
      const ok = Module.ccall('grimble_pad_setting', 'number', ['string', 'string'],
        [name, String(value)]);
      if (!ok) console.error(`grimblewheel: controller setting ${name} = ${value} is not understood; the default is used`);
    }
  };
  // The browser's standard layout (buttons 0..15) as the controller's inputs:
  // in the order of pad::Input, the right trigger last, then the left one
  // (which spells while held).
  const padButtons = [0, 1, 2, 3, 8, 9, 4, 5, 12, 13, 14, 15, 7, 6];
  // The browser shows a page its controllers only once one is used (and
  // says so with "gamepadconnected"); until then they are not read at all.
  // Listening for that makes the browser poll its devices some 60 times a
  // second for as long as the page listens (a few points of a core in
  // headless Chromium), so until a controller has been seen the page listens
  // only while no key or touch is held and none has come for two seconds: a
  // player reaching for a controller has let go of the keyboard.
  let padsSeen = false, listeningForPads = false, padQuiet = 0;
  const keysHeld = new Set();
  function padConnected() {
    padsSeen = true;
    wake();
  }
  function listenForPads(on) {
    if (on === listeningForPads) return;
    listeningForPads = on;
    if (on) addEventListener('gamepadconnected', padConnected);
    else removeEventListener('gamepadconnected', padConnected);
  }
  function keyOrTouch(code, down) {
    if (down) keysHeld.add(code);
    else if (code === null) keysHeld.clear();
    else keysHeld.delete(code);
    if (padsSeen) return;
    listenForPads(false);
    clearTimeout(padQuiet);
    if (keysHeld.size === 0) padQuiet = setTimeout(() => listenForPads(true), 2000);
  }
  listenForPads(true);
  page.padsConnected = () => {
    if (!padsSeen) return false;
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) if (pad && pad.connected) return true;
    return false;
  };
  page.pollPads = (heap, at) => {
    const pads = padsSeen && navigator.getGamepads ? navigator.getGamepads() : [];
    for (let i = 0; i < 4; ++i) {
      const pad = pads[i];
      const base = at + i * 5;
      heap[base] = heap[base + 1] = heap[base + 2] = heap[base + 3] = 0;
      if (!pad || !pad.connected) continue;
      let bits = 0;
      padButtons.forEach((b, bit) => {
        const button = pad.buttons[b];
        if (button && (button.pressed || button.value > 0.5)) bits |= 1 << bit;
      });
      const axis = (k) => Math.max(-32768, Math.min(32767, Math.round((pad.axes[k] || 0) * 32767)));
      heap[base] = 1;
      heap[base + 1] = bits;
      heap[base + 2] = axis(0);
      heap[base + 3] = axis(1);
    }
  };

  // Touch controls send the keyboard's keys through the keyboard's path; a
  // release waits in the game's host until the game has seen the press.
  page.touchKey = (code, down, text) => {
    if (!page.running) return;
    keyOrTouch('touch ' + code, down);
    startSound();
    Module.ccall('grimble_touch_key', null, ['string', 'number'], [code, down ? 1 : 0]);
    if (down && text) Module.ccall('grimble_text', null, ['string'], [text]);
    wake();
  };
  // A character typed whole (the name field of touch.js): 8 is Backspace,
  // 13 Enter. And the touch controls' spelling on or off.
  page.typeCharacter = (code) => {
    if (!page.running) return;
    Module.ccall('grimble_type', null, ['number'], [code]);
    wake();
  };
  page.touchSpell = (on) => {
    if (!page.running) return;
    Module.ccall('grimble_touch_spell', null, ['number'], [on ? 1 : 0]);
    wake();
  };
  // The game waits for a typed key, or no longer does (told by its host).
  page.typingWanted = false;
  page.typing = (on) => {
    page.typingWanted = on;
    if (page.typingChanged) page.typingChanged(on);
  };
  page.squarePixels = squarePixels;

  // Offline after one visit: the service worker keeps this build's files.
  // It starts after the first picture, so that filling its copy does not
  // slow the first start.
  page.keepOffline = () => {
    if (!('serviceWorker' in navigator) || headless || location.protocol === 'file:' ||
        params.has('no-offline')) return;
    // A page from the cache asks at once whether a new build is out: the next
    // start then runs on it (this one has all its files already).
    navigator.serviceWorker.register('sw.js').then((registration) => {
      if (navigator.serviceWorker.controller) return registration.update();
    }).catch((e) => console.log(`grimblewheel: no offline copy: ${e.message}`));
  };
  window.Module = {
    noInitialRun: true,
    page,
    print: (text) => console.log(text),
    printErr,
    onExit: ended,
    // Read once, when the game first asks for its environment.
    preRun: [() => { Module.ENV.XDG_DATA_HOME = '/saved'; }],
    onAbort: (what) => {
      console.error('grimblewheel: ' + what);
      ended(1);
    },
    onRuntimeInitialized: async () => {
      let names, files, script;
      let recorded;
      try {
        ({ names, files, script, recorded } = await inputs);
      } catch (e) {
        console.error(`grimblewheel: ${e.message}`);
        page.tell(e.message);
        return ended(1, e.message);
      }
      const FS = Module.FS;
      FS.mkdir('/data');
      names.forEach((name, i) => FS.writeFile('/data/' + name, files[i]));
      FS.chmod('/data', 0o555);
      if (script) FS.writeFile('/script.txt', script);
      if (recorded) FS.writeFile('/replay.gwrec', recorded);
      if (useStorage) loadSavedFiles(FS);
      page.applyPadSettings();
      page.showProblems();
      if (window.grimbleWorld && await window.grimbleWorld.served) {
        recording = true;
        recordingButton.hidden = false;
        if (page.arrange) page.arrange();
        window.grimbleWorld.attach(page, {
          askForRecording, recordingBytes: () => FS.readFile(recordingFile),
          note: (text) => Module.ccall('grimble_note', null, ['string'], [text]),
        });
      }
      page.running = true;
      const offline = setInterval(() => {
        if (page.firstPictureMs === null) return;
        clearInterval(offline);
        page.keepOffline();
      }, 200);
      Module.callMain(arguments_());
    },
  };
  const game = document.createElement('script');
  game.src = 'grimblewheel.js';
  document.body.appendChild(game);
})();
