// The page around the game: it fetches the data files, keeps the picture
// as large as the browser window allows, passes the keyboard to the game,
// plays its sound, and keeps the saved files in the browser's storage.
// The game itself (grimblewheel.js and .wasm) runs the machine.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const headless = params.has('headless');
  const squarePixels = params.has('square-pixels');
  // ?record: the session is recorded into the page's file system and offered
  // as a download on F8, on the button and when the game ends.
  const recording = params.has('record');
  const recordingFile = '/recording.gwrec';
  // The picture at 320 x 200, which the browser scales to the page.
  const screen = document.getElementById('screen');
  const screenContext = screen.getContext('2d');

  // The page's data folder is the game's installed data, read-only: the game
  // keeps its saved files in the user's folder, and the page keeps that in
  // the browser's storage.
  const saveDir = '/saved/grimblewheel/';
  const useStorage = !headless || params.has('storage');
  const savedPrefix = 'grimblewheel:saved:';
  const damagedPrefix = 'grimblewheel:damaged:';

  // What tests and measurements read off the page.
  const page = {
    firstPictureMs: null,  // performance.now() of the first picture that is not all black
    exitStatus: null,
    running: false,
  };
  window.grimble = page;

  // ---- The picture -------------------------------------------------------

  function layout() {
    const aspect = squarePixels ? 320 / 200 : 4 / 3;
    const width = Math.max(1, Math.min(innerWidth, innerHeight * aspect));
    const height = width / aspect;
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
  }

  // A box of the picture changed: `width` columns from `left` of the rows
  // top .. top + rows - 1, which `rgba` holds whole. Only the box is drawn,
  // so the browser draws again only that part of the page.
  page.show = function (rgba, top, rows, left, width) {
    screenContext.putImageData(new ImageData(rgba, 320, rows), 0, top, left, 0, width, rows);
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
  page.pixelsBase64 = () => toBase64(screenContext.getImageData(0, 0, 320, 200).data);

  addEventListener('resize', layout);
  layout();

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
    screen.toBlob((blob) => download(blob, stampedName('png')), 'image/png');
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
    if (recording && page.running) e.preventDefault();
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
    return new Promise((resolve) => {
      pendingWake = resolve;
      if (ms >= 1) timer = setTimeout(wake, ms);
      else channel.port2.postMessage(0);
    });
  };

  // ---- Keys ------------------------------------------------------------------

  const kToggleFullscreen = 1;
  const kScreenshot = 2;

  // Browser shortcuts with Ctrl or the system key, and F5, stay the browser's.
  function browsersKey(e) {
    return e.ctrlKey || e.metaKey || e.code === 'F5';
  }

  addEventListener('keydown', (e) => {
    if (!page.running) return;
    if (browsersKey(e)) return;
    startSound();
    if (recording && e.code === 'F8') {
      e.preventDefault();
      if (!e.repeat) askForRecording();
      return;
    }
    const own = Module.ccall('grimble_key_down', 'number', ['string', 'number', 'number', 'number'],
      [e.code, e.altKey ? 1 : 0, e.getModifierState('NumLock') ? 1 : 0, e.repeat ? 1 : 0]);
    if (own < 0) return;
    e.preventDefault();  // arrows, Space and Tab must not scroll or move the focus
    if (own === kToggleFullscreen) toggleFullscreen();
    else if (own === kScreenshot) saveScreenshot();
    else if (e.key.length === 1 && !e.altKey) Module.ccall('grimble_text', null, ['string'], [e.key]);
    wake();
  });

  addEventListener('keyup', (e) => {
    if (!page.running) return;
    if (recording && e.code === 'F8') return e.preventDefault();
    if (Module.ccall('grimble_key_up', 'number', ['string'], [e.code]) < 0) return;
    e.preventDefault();
    wake();
  });

  addEventListener('blur', () => {
    if (!page.running) return;
    Module.ccall('grimble_blur', null, [], []);
    wake();
  });

  // ---- Sound -------------------------------------------------------------------

  let sound = null;
  let samplesPulled = 0;
  page.audioOut = null;
  // Whether the page sounds, and how many samples its audio node took, for tests.
  page.sound = () => ({ state: sound ? sound.state : 'none', samplesPulled });

  // The player's volume (F9 and F10), kept for the next visit.
  const volumeKey = 'grimblewheel:volume';
  page.volume = () => {
    const stored = Number(localStorage.getItem(volumeKey));
    return localStorage.getItem(volumeKey) !== null && Number.isFinite(stored) ? stored : 100;
  };
  page.volumeChanged = (percent) => {
    localStorage.setItem(volumeKey, String(percent));
    console.log(`grimblewheel: volume ${percent}%`);
  };

  // Browsers let a page sound only after a key or a click.
  function startSound() {
    if (sound || headless || !page.running) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    sound = new Context({ sampleRate: 44100 });
    const node = sound.createScriptProcessor(1024, 0, 1);
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer.getChannelData(0);
      if (!page.running) return out.fill(0);
      page.audioOut = out;
      Module._grimble_audio(out.length);
      samplesPulled += out.length;
    };
    node.connect(sound.destination);
    sound.resume();
  }
  addEventListener('mousedown', startSound);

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
    localStorage.setItem(savedPrefix + name, encode(fromBase64(base64)));
  };

  function loadSavedFiles(FS) {
    FS.mkdirTree(saveDir);
    const keys = [];
    for (let i = 0; i < localStorage.length; ++i) {
      const key = localStorage.key(i);
      if (key.startsWith(savedPrefix)) keys.push(key);
    }
    for (const key of keys) {
      const name = key.slice(savedPrefix.length);
      const stored = localStorage.getItem(key);
      const bytes = decode(stored);
      if (bytes) {
        FS.writeFile(saveDir + name, bytes);
        continue;
      }
      // Kept aside rather than overwritten by the next save.
      localStorage.setItem(damagedPrefix + name, stored);
      localStorage.removeItem(key);
      console.error(`grimblewheel: ${name}: the stored copy cannot be read; the shipped one is ` +
        `used, and the damaged copy is kept in the browser's storage as "${damagedPrefix + name}"`);
    }
    // The game replaces a saved file by renaming a finished temporary file
    // over it: that moment is when the storage takes the new contents, in one
    // step; if the storage refuses, the rename fails and the game says so.
    const rename = FS.rename;
    FS.rename = function (from, to) {
      if (to.startsWith(saveDir)) {
        try {
          localStorage.setItem(savedPrefix + to.slice(saveDir.length), encode(FS.readFile(from)));
        } catch (e) {
          throw new FS.ErrnoError(28);  // ENOSPC
        }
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

  async function fetchInputs() {
    const list = new TextDecoder().decode(await fetchBytes('data/files.txt'));
    const names = list.split('\n').filter((n) => n);
    const files = await Promise.all(names.map((n) => fetchBytes('data/' + n)));
    const script = params.get('script') ? await fetchBytes(params.get('script')) : null;
    return { names, files, script };
  }

  function arguments_() {
    const args = ['--data', '/data'];
    if (squarePixels) args.push('--square-pixels');
    if (headless) {
      args.push('--headless');
      if (params.get('clock')) args.push('--clock', params.get('clock'));
      if (params.has('timedemo')) args.push('--timedemo');
    }
    if (params.has('trace')) args.push('--trace', '/trace.jsonl');
    if (recording) args.push('--record', recordingFile);
    if (params.get('script')) args.push('--script', '/script.txt');
    return args;
  }

  function ended(status) {
    if (page.exitStatus !== null) return;  // told by the game and by the runtime
    page.running = false;
    page.exitStatus = status;
    if (recording) page.offerRecording();
    if (headless) return;
    screen.hidden = true;
    document.getElementById('ended').hidden = false;
    const again = () => location.reload();
    addEventListener('keydown', again);
    addEventListener('mousedown', again);
  }

  page.ended = ended;
  page.files = () => Module.FS.readdir('/').filter((n) => Module.FS.isFile(Module.FS.stat('/' + n).mode));
  page.fileBase64 = (name) => toBase64(Module.FS.readFile(name));

  const inputs = fetchInputs();
  window.Module = {
    noInitialRun: true,
    page,
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    onExit: ended,
    // Read once, when the game first asks for its environment.
    preRun: [() => { Module.ENV.XDG_DATA_HOME = '/saved'; }],
    onAbort: (what) => {
      console.error('grimblewheel: ' + what);
      ended(1);
    },
    onRuntimeInitialized: async () => {
      let names, files, script;
      try {
        ({ names, files, script } = await inputs);
      } catch (e) {
        console.error(`grimblewheel: ${e.message}`);
        return ended(1);
      }
      const FS = Module.FS;
      FS.mkdir('/data');
      names.forEach((name, i) => FS.writeFile('/data/' + name, files[i]));
      FS.chmod('/data', 0o555);
      if (script) FS.writeFile('/script.txt', script);
      if (useStorage) loadSavedFiles(FS);
      page.running = true;
      Module.callMain(arguments_());
    },
  };
  const game = document.createElement('script');
  game.src = 'grimblewheel.js';
  document.body.appendChild(game);
})();
