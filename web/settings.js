// The page's storage and settings. The browser's storage may be switched
// off (reading it throws), full (writing throws) or hold damaged entries:
// none of that stops the page, which then keeps its settings for the visit.
//
// The settings have the names and meanings of the window's settings file
// (docs/settings.md), kept as one JSON entry "grimblewheel:settings":
// {"window": {"square-pixels": false, "pause-when-minimised": true},
//  "sound": {"volume": 100}, "controller": {"dead-zone": 25, "a": "ENTER", ...},
//  "page": {"touch-controls": "auto"}}.
'use strict';

(function () {
  const problems = [];  // what the player is told once, on the page

  let storage = null;
  try {
    storage = window.localStorage;
    storage.getItem('grimblewheel:settings');
  } catch (e) {
    storage = null;
    problems.push('The browser keeps no data for this page: settings and highscores last ' +
      'only until it is closed.');
  }

  const store = {
    available: () => storage !== null,
    get(key) {
      try {
        return storage ? storage.getItem(key) : null;
      } catch (e) {
        return null;
      }
    },
    // False when the storage refuses (switched off or full).
    set(key, value) {
      try {
        if (!storage) return false;
        storage.setItem(key, value);
        return true;
      } catch (e) {
        return false;
      }
    },
    remove(key) {
      try {
        if (storage) storage.removeItem(key);
      } catch (e) { /* nothing to do */ }
    },
    keys() {
      const keys = [];
      try {
        for (let i = 0; storage && i < storage.length; ++i) keys.push(storage.key(i));
      } catch (e) { /* as if empty */ }
      return keys;
    },
  };

  // Defaults as in the window's settings file; "page" is the page's own.
  const defaults = {
    window: { 'square-pixels': false, 'pause-when-minimised': true },
    sound: { volume: 100 },
    controller: {
      'dead-zone': 25, a: 'ENTER', b: 'ESC', x: 'PERIOD', y: 'Y', back: 'TAB', start: 'ENTER',
      'left-shoulder': 'KPMINUS', 'right-shoulder': 'KPPLUS', up: 'UP', down: 'DOWN',
      left: 'LEFT', right: 'RIGHT',
    },
    page: { 'touch-controls': 'auto' },  // auto (on a touch screen), shown, hidden
  };
  const key = 'grimblewheel:settings';
  let kept = {};
  const text = store.get(key);
  if (text !== null) {
    try {
      kept = JSON.parse(text);
      if (typeof kept !== 'object' || kept === null || Array.isArray(kept)) throw new Error();
    } catch (e) {
      kept = {};
      store.set('grimblewheel:damaged:settings', text);
      problems.push('The stored settings could not be read: the defaults are used.');
    }
  }
  // The volume kept by earlier versions of the page.
  const oldVolume = store.get('grimblewheel:volume');
  if (oldVolume !== null && !(kept.sound && 'volume' in kept.sound)) {
    kept.sound = Object.assign({}, kept.sound, { volume: Number(oldVolume) });
  }

  // A kept value of the wrong kind or out of range counts as not kept.
  function valid(section, name, value) {
    const fallback = defaults[section][name];
    if (typeof fallback === 'boolean') return typeof value === 'boolean';
    if (section === 'sound') return Number.isInteger(value) && value >= 0 && value <= 100;
    if (name === 'dead-zone') return Number.isInteger(value) && value >= 0 && value <= 90;
    if (name === 'touch-controls') return ['auto', 'shown', 'hidden'].includes(value);
    return typeof value === 'string' && value.length > 0 && value.length < 16;
  }

  const settings = {
    get(section, name) {
      const value = kept[section] && kept[section][name];
      return value !== undefined && valid(section, name, value) ? value : defaults[section][name];
    },
    // Keeps one setting; false when the storage refused it.
    set(section, name, value) {
      kept[section] = Object.assign({}, kept[section], { [name]: value });
      return store.set(key, JSON.stringify(kept));
    },
    section: (section) => Object.fromEntries(Object.keys(defaults[section])
      .map((name) => [name, settings.get(section, name)])),
  };

  window.grimbleStore = store;
  window.grimbleSettings = settings;
  window.grimble = { problems };
})();
