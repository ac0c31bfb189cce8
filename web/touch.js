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
  function press(button, pointerId) {
    held.set(pointerId, button);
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
