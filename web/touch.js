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

  // Shown on a touch screen unless the player chose otherwise; never in a
  // replay, whose keys come from the recording.
  const touchScreen = () => navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  let choice = settings.get('page', 'touch-controls');
  function update() {
    const shown = !page.replaying && (choice === 'shown' || (choice === 'auto' && touchScreen()));
    box.hidden = !shown;
    document.body.classList.toggle('touch', shown);
    document.body.classList.toggle('portrait', innerHeight > innerWidth);
    if (!shown) for (const id of [...held.keys()]) release(id);
    arrange();
  }

  // Where everything goes. With the touch controls the picture leaves them
  // room: a column for each thumb in landscape, a band below it in portrait
  // (the picture and the band centred together); nothing lies on the
  // picture. Without them the page's few buttons keep to the corners. Every
  // control is at least 44 px square.
  const margin = 10, small = 44, gap = 8, cluster = 136;
  const column = cluster + 2 * margin;
  const band = gap + small + 12 + cluster + margin;
  const screen = document.getElementById('screen');
  const helpButton = document.getElementById('help-button');
  const pageButtons = document.getElementById('buttons');
  const part = (where) => box.querySelector(`.cluster.${where}`);
  const place = (element, spot) => {
    if (!element) return;
    element.style.cssText = '';
    for (const [key, value] of Object.entries(spot))
      element.style[key] = typeof value === 'number' ? `${Math.round(value)}px` : value;
  };
  function arrange() {
    const touch = !box.hidden;
    const portrait = innerHeight > innerWidth;
    page.room = () => (!touch ? { width: innerWidth, height: innerHeight }
      : portrait ? { width: innerWidth, height: innerHeight - band }
        : { width: innerWidth - 2 * column, height: innerHeight });
    screen.style.marginTop = '';
    if (page.layout) page.layout();
    const world = document.getElementById('world-open');
    const offer = document.getElementById('world-offer');
    if (!touch) {
      for (const e of [helpButton, pageButtons, world]) place(e, {});
    } else if (portrait) {
      const height = screen.getBoundingClientRect().height;
      const top = Math.max(0, (innerHeight - height - band) / 2);
      screen.style.marginTop = `${Math.round(top)}px`;
      const row = top + height + gap;
      const thumbs = row + small + 12;
      place(hide, { left: margin, top: row });
      place(helpButton, { left: margin + small + gap, top: row });
      place(pageButtons, { left: margin + 2 * (small + gap), top: row });
      place(part('top'), { right: margin, top: row });
      place(part('left'), { left: margin, top: thumbs });
      place(part('right'), { right: margin, top: thumbs });
      place(world, { left: '50%', transform: 'translateX(-50%)', top: thumbs + (cluster - small) / 2 });
    } else {
      place(hide, { left: margin, top: margin });
      place(helpButton, { left: margin + small + gap, top: margin });
      place(pageButtons, { left: margin, top: margin + small + gap });
      place(part('top'), { right: 6, top: margin });
      place(part('left'), { left: margin, bottom: 16 });
      place(part('right'), { right: margin, bottom: 16 });
      place(world, { right: 6, top: margin + small + gap });
    }
    // The world table's offer over the picture's foot, the name field over
    // its head: the title and the name entry have no score lines there.
    const r = screen.getBoundingClientRect();
    if (offer) place(offer, { left: r.left + r.width / 2, transform: 'translateX(-50%)', bottom: innerHeight - r.bottom + gap });
    // The world table over the picture, clear of the controls beside it.
    const table = document.getElementById('world-table');
    if (table) {
      place(table, { left: r.left + r.width / 2, transform: 'translateX(-50%)', top: r.top + gap,
        maxHeight: r.height - 2 * gap, maxWidth: r.width - 2 * gap, boxSizing: 'border-box' });
    }
    if (!entry.hidden) entry.style.top = `${Math.round(r.top + gap)}px`;
  }
  page.arrange = arrange;
  function setChoice(value) {
    choice = value;
    settings.set('page', 'touch-controls', value);
    select.value = value;
    update();
  }
  addEventListener('resize', update);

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
      arrange();
      field.focus({ preventScroll: true });
    } else if (document.activeElement === field) {
      field.blur();
    }
  };
  update();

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
  helpButton.addEventListener('mousedown', (e) => e.preventDefault());
  // It opens at its top, the keys first, whatever control it would focus.
  helpButton.addEventListener('click', () => {
    help.showModal();
    help.scrollTop = 0;
  });
  // The game's keys are not the dialog's: while it is open they stay here.
  help.addEventListener('keydown', (e) => e.stopPropagation());
  help.addEventListener('keyup', (e) => e.stopPropagation());
})();
