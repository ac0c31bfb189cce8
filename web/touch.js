// On-screen controls for touch screens. Each is a button named after the
// key it sends; it sends that key through the keyboard's own path, so the
// game cannot tell a tap from a key press. Every finger is its own pointer:
// steering and accelerating at once is two buttons held at once.
'use strict';

(function () {
  const page = window.grimble;
  const settings = window.grimbleSettings;
  const box = document.getElementById('touch');

  // [label, DOM code, shown, size, typed character]
  const clusters = {
    left: [['Left', 'ArrowLeft', '◀', 'big'], ['Right', 'ArrowRight', '▶', 'big'],
      ['Down', 'ArrowDown', '▼', 'big down-key']],
    right: [['Period', 'Period', 'mine', 'big', '.'], ['Up', 'ArrowUp', '▲', 'big'],
      ['Enter', 'Enter', '⏎', 'big']],
    top: [['Esc', 'Escape', 'Esc', 'small'], ['Y', 'KeyY', 'Y', 'small', 'y'],
      ['N', 'KeyN', 'N', 'small', 'n']],
  };

  const held = new Map();  // pointer id -> button
  let spelling = false, spelt = false;  // the spelling button's state (below)
  function press(button, pointerId) {
    held.set(pointerId, button);
    if (spelling) spelt = true;
    button.classList.add('down');
    page.touchKey(button.dataset.code, true, button.dataset.text);
  }
  function release(pointerId) {
    const button = held.get(pointerId);
    if (!button) return;
    held.delete(pointerId);
    // Another finger may still hold the same key.
    if ([...held.values()].includes(button)) return;
    button.classList.remove('down');
    page.touchKey(button.dataset.code, false);
  }
  // The game let go of every key (the tab was hidden): so do the buttons.
  page.touchReleased = () => {
    held.clear();
    for (const b of box.querySelectorAll('button.down')) b.classList.remove('down');
  };

  for (const [where, keys] of Object.entries(clusters)) {
    const cluster = document.createElement('div');
    cluster.className = `cluster ${where}`;
    for (const [label, code, shown, size, text] of keys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.tabIndex = -1;
      button.className = size;
      button.textContent = shown;
      button.setAttribute('aria-label', label);
      button.dataset.code = code;
      if (text) button.dataset.text = text;
      button.addEventListener('pointerdown', (e) => {
        e.preventDefault();
        button.setPointerCapture(e.pointerId);
        press(button, e.pointerId);
      });
      for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
        button.addEventListener(type, (e) => release(e.pointerId));
      button.addEventListener('contextmenu', (e) => e.preventDefault());
      cluster.appendChild(button);
    }
    box.appendChild(cluster);
  }
  const hide = document.createElement('button');
  hide.type = 'button';
  hide.tabIndex = -1;
  hide.className = 'small hide';
  hide.textContent = '✕';
  hide.title = 'Hide the touch controls (the ? button brings them back)';
  hide.setAttribute('aria-label', 'Hide the touch controls');
  hide.addEventListener('click', () => setChoice('hidden'));
  box.appendChild(hide);

  // Shown on a touch screen unless the player chose otherwise.
  const touchScreen = () => navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  let choice = settings.get('page', 'touch-controls');
  function update() {
    const shown = choice === 'shown' || (choice === 'auto' && touchScreen());
    box.hidden = !shown;
    document.body.classList.toggle('touch', shown);
    document.body.classList.toggle('portrait', innerHeight > innerWidth);
    if (!shown) for (const id of [...held.keys()]) release(id);
  }
  function setChoice(value) {
    choice = value;
    settings.set('page', 'touch-controls', value);
    select.value = value;
    update();
  }
  addEventListener('resize', update);
  update();

  // While the game waits for a typed key (its name entry), a field that
  // brings up the phone's own keyboard. Each character it takes is typed as
  // the key that types it, through the keyboard's path; only those the name
  // entry accepts. The spelling button turns the arrows into the letter
  // wheel of the controller's left trigger: held, or tapped to stay on.
  const entry = document.getElementById('typing');
  const field = document.getElementById('typing-field');
  const spell = document.getElementById('typing-spell');
  const accepted = (c) => c >= ' ' && c <= '~' && c !== ',' && c !== '"';
  let sent = '';  // what the field has typed so far
  field.addEventListener('input', () => {
    const value = [...field.value].filter(accepted).join('').slice(0, 10);
    let same = 0;
    while (same < sent.length && same < value.length && sent[same] === value[same]) ++same;
    for (let i = same; i < sent.length; ++i) page.typeCharacter(8);
    for (const c of value.slice(same)) page.typeCharacter(c.charCodeAt(0));
    sent = value;
    if (field.value !== value) field.value = value;
  });
  // Keys typed into the field are the field's, not the game's.
  field.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      page.typeCharacter(13);
      field.placeholder = 'Enter once more';
    } else if (e.key === 'Backspace' && field.value === '') {
      page.typeCharacter(8);  // a letter spelt with the arrows
    }
  });
  field.addEventListener('keyup', (e) => e.stopPropagation());
  entry.addEventListener('submit', (e) => e.preventDefault());
  function setSpelling(on) {
    spelling = on;
    spell.classList.toggle('down', on);
    page.touchSpell(on);
  }
  let latched = false;
  spell.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (latched) {
      latched = false;
      return setSpelling(false);
    }
    spelt = false;
    setSpelling(true);
  });
  spell.addEventListener('pointerup', () => {
    if (!spelling || latched) return;
    if (spelt) setSpelling(false);
    else latched = true;
  });
  spell.addEventListener('contextmenu', (e) => e.preventDefault());
  function placeEntry() {
    const r = document.getElementById('screen').getBoundingClientRect();
    // Below the picture where there is room (portrait), else over its top:
    // the phone's keyboard takes the lower half.
    entry.style.top = (innerHeight - r.bottom > 120 ? r.bottom + 8 : r.top + 8) + 'px';
  }
  page.typingChanged = (on) => {
    const shown = on && !box.hidden;
    if (shown === !entry.hidden) return;
    entry.hidden = !shown;
    sent = '';
    field.value = '';
    field.placeholder = 'your name';
    latched = false;
    if (spelling) setSpelling(false);
    if (shown) {
      placeEntry();
      field.focus({ preventScroll: true });
    } else if (document.activeElement === field) {
      field.blur();
    }
  };
  addEventListener('resize', () => { if (!entry.hidden) placeEntry(); });

  // The help dialog and its settings.
  const help = document.getElementById('help');
  const select = document.getElementById('setting-touch');
  select.value = choice;
  select.addEventListener('change', () => setChoice(select.value));
  const square = document.getElementById('setting-square');
  square.checked = settings.get('window', 'square-pixels');
  square.addEventListener('change', () => settings.set('window', 'square-pixels', square.checked));
  const pause = document.getElementById('setting-pause');
  pause.checked = settings.get('window', 'pause-when-minimised');
  pause.addEventListener('change', () =>
    settings.set('window', 'pause-when-minimised', pause.checked));
  document.getElementById('replay-file').addEventListener('change', (e) => {
    if (e.target.files[0]) page.playRecordingFile(e.target.files[0]);
  });
  const helpButton = document.getElementById('help-button');
  helpButton.addEventListener('mousedown', (e) => e.preventDefault());
  helpButton.addEventListener('click', () => help.showModal());
  // The game's keys are not the dialog's: while it is open they stay here.
  help.addEventListener('keydown', (e) => e.stopPropagation());
  help.addEventListener('keyup', (e) => e.stopPropagation());
})();
