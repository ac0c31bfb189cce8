// The world table in the page, when a board serves it (grimblewheel-board,
// docs/board.md): the session is recorded; as each game over screen is left
// the page offers to send that game, follows the run while the board
// replays it, and shows its place; "World table" lists the best games of
// each scenario, each with Watch, which plays its recording in the page.
// Loaded before page.js, which calls attach() once it knows it is served.
'use strict';

window.grimbleWorld = (function () {
  const params = new URLSearchParams(location.search);
  const api = '/api/v1/';
  const scenarios = { 1: 'City', 2: 'Remulac' };
  const speeds = { 4: 'turbo', 5: 'normal', 6: 'slow', 0: 'unthrottled' };
  const nameKey = 'grimblewheel:world-name';
  const pollMs = 1000;
  const tableLimit = 1000;

  // A board answers its table; a plain static server (web/serve.mjs) has no
  // /api/ and answers 404. A replay is nobody's session to send.
  const served = params.has('replay')
    ? Promise.resolve(false)
    : fetch(`${api}table?scenario=1&limit=1`)
      .then(async (r) => r.ok && Array.isArray((await r.json()).entries))
      .catch(() => false);

  // The name entry's own rules: blanks around are dropped, then 1 to 10
  // characters from space to 127, no comma, no quotation mark. Empty if the
  // name is good, else why not.
  function nameProblem(name) {
    if (!name) return 'Type a name first.';
    if (name.length > 10) return 'A name has at most 10 characters.';
    if (name.includes(',')) return 'A name cannot hold a comma.';
    if (name.includes('"')) return 'A name cannot hold a quotation mark.';
    if ([...name].some((c) => c.charCodeAt(0) < 32 || c.charCodeAt(0) > 127))
      return 'A name holds only the characters the name entry can type.';
    return '';
  }

  function element(tag, attributes = {}, children = []) {
    const e = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === 'text') e.textContent = value;
      else e.setAttribute(key, value);
    }
    e.append(...children);
    return e;
  }

  const style = element('style', {
    text: `
    .world { position: fixed; z-index: 2; background: #111; color: #ccc; border: 1px solid #444;
      border-radius: 4px; font: 14px/1.4 sans-serif; padding: 8px 10px; }
    .world[hidden] { display: none; }
    .world button, .world input { font: inherit; background: #222; color: #ddd;
      border: 1px solid #555; border-radius: 3px; padding: 2px 6px; min-height: 44px; }
    .world button { min-width: 44px; }
    .world a { color: #9cf; }
    #world-offer { left: 10px; bottom: 10px; width: 220px; }  /* touch.js places it */
    #world-dismiss { float: right; padding: 0 5px; }
    #world-offer form { display: flex; gap: 6px; margin: 6px 0 2px; }
    #world-offer input { width: 0; flex: 1; }
    #world-status { min-height: 1.4em; margin: 4px 0 0; }
    #world-open { position: fixed; z-index: 2; right: 10px; top: 10px; opacity: 0.85; font: 13px/1.1 sans-serif;
      background: #111; color: #ddd; border: 1px solid #666; border-radius: 6px; padding: 3px 8px;
      min-height: 44px; }
    body.touch #world-open { width: 84px; }
    #world-open:hover { opacity: 1; }
    :fullscreen #world-open { display: none; }
    #world-table { right: 10px; top: 62px; width: 330px; max-height: calc(100% - 70px); overflow: auto; }
    #world-table table { border-collapse: collapse; width: 100%; }
    #world-table td, #world-table th { padding: 1px 4px; text-align: left; }
    #world-table td.score { text-align: right; }
    #world-table td.unclocked { color: #777; }
    #world-table .chosen { background: #333; color: #fff; }`,
  });

  // What tests read off the page: the tokens by game too.
  const state = { offers: [], runs: [], tokens: {} };

  function attach(page, host) {
    document.head.append(style);
    // The player's mark, as the board's own page keeps it.
    document.head.append(element('script', { src: '/world/mark.js' }));

    // Each game is played on the board's clock: its token, asked for as
    // it starts, goes into the recording (the game never sees it).
    page.gameStarted = async (game) => {
      try {
        const res = await fetch(`${api}sessions`, {
          method: 'POST', headers: { 'Content-Type': 'application/octet-stream' },
        });
        const { token } = await res.json();
        if (!res.ok || typeof token !== 'string') return;
        state.tokens[game] = token;
        host.note(token);
      } catch (error) {
        // Without a token the game is sent all the same, as not clocked.
      }
    };
    const status = element('p', { id: 'world-status', role: 'status' });
    const title = element('div', { id: 'world-title' });
    const name = element('input', {
      id: 'world-name', maxlength: '10', placeholder: 'Your name', autocomplete: 'nickname',
      'aria-label': 'Your name for the world table',
    });
    name.value = localStorage.getItem(nameKey) || '';
    const send = element('button', { id: 'world-send', type: 'submit', text: 'Send' });
    const form = element('form', {}, [name, send]);
    const dismiss = element('button', {
      id: 'world-dismiss', type: 'button', title: 'Not now', 'aria-label': 'Not now', text: '×',
    });
    const offerPanel = element('div', { id: 'world-offer', class: 'world', hidden: '' },
      [dismiss, title, element('div', { text: 'Send to the world table' }), form, status]);
    document.body.append(offerPanel);
    // Only the name takes the focus: a button that kept it would keep the
    // game's keys too.
    // (Nor do its clicks reach the page: after the program's end a click
    // starts it again.)
    offerPanel.addEventListener('mousedown', (e) => {
      e.stopPropagation();
      if (e.target.tagName === 'BUTTON') e.preventDefault();
    });

    // Keys typed into the name are not the game's; the game goes on.
    for (const type of ['keydown', 'keyup', 'keypress']) {
      offerPanel.addEventListener(type, (e) => {
        e.stopPropagation();
        if (type === 'keydown' && e.key === 'Escape') name.blur();
      });
    }
    // A key held as the focus came here would never come up for the game.
    name.addEventListener('focus', () => {
      if (page.running) Module.ccall('grimble_blur', null, [], []);
    });

    let offered = null;  // { game, score } shown in the panel
    let latest = null;   // the last game over
    let busy = false;    // a run is being sent or followed

    function show(offer) {
      offered = offer;
      title.textContent = `Game ${offer.game}: score ${offer.score}`;
      send.disabled = false;
      name.disabled = false;
      offerPanel.hidden = false;
    }

    page.gameOver = (game, score) => {
      latest = { game, score };
      state.offers.push(latest);
      if (!busy) {
        status.textContent = '';
        show(latest);
      }
    };

    // The host writes the recording as it stands at its next yield and
    // offers it: then it goes to the board instead of being downloaded.
    const download = page.offerRecording;
    const waiting = [];
    page.offerRecording = () => {
      if (waiting.length) waiting.shift()(host.recordingBytes());
      else download();
    };
    function recordingNow() {
      // After the program's end the file is whole as it is.
      if (!page.running) return Promise.resolve(host.recordingBytes());
      return new Promise((resolve) => {
        waiting.push(resolve);
        host.askForRecording();
      });
    }

    dismiss.addEventListener('click', () => {
      name.blur();
      offerPanel.hidden = true;
    });

    form.addEventListener('submit', async (e) => {
      e.preventDefault();
      const chosen = offered;
      const who = name.value.trim();
      const why = nameProblem(who);
      if (why) {
        status.textContent = why;
        return;
      }
      localStorage.setItem(nameKey, who);
      busy = true;
      send.disabled = true;
      name.disabled = true;
      name.blur();
      try {
        status.textContent = 'Sending…';
        const bytes = await recordingNow();
        const signed = window.grimbleMark
          ? await window.grimbleMark.sign(bytes, state.tokens[chosen.game] || '') : { query: '' };
        const query = `name=${encodeURIComponent(who)}&game=${chosen.game}` +
          (signed.query ? `&${signed.query}` : '');
        const res = await fetch(`${api}runs?${query}`, {
          method: 'POST', body: bytes, headers: { 'Content-Type': 'application/octet-stream' },
        });
        const answer = await res.json().catch(() => ({}));
        if (res.status !== 202 && res.status !== 200) {
          status.textContent = `Not sent: ${answer.error || res.status}.`;
          send.disabled = false;
          name.disabled = false;
          return;
        }
        const run = { id: answer.id, game: chosen.game, status: 'pending', mark: signed.mark || null };
        state.runs.push(run);
        await follow(run);
      } catch (error) {
        status.textContent = `Not sent: ${error.message}.`;
        send.disabled = false;
        name.disabled = false;
      } finally {
        busy = false;
        if (latest && latest !== chosen) show(latest);
      }
    });

    // The board replays the run; its status until it is decided, then the
    // game's place in its scenario's table.
    async function follow(run) {
      let answer;
      for (;;) {
        answer = await (await fetch(`${api}runs/${run.id}`)).json();
        run.status = answer.status;
        if (answer.status === 'refused') {
          run.reason = answer.reason;
          status.textContent = `Refused: ${answer.reason}.`;
          return;
        }
        if (answer.status === 'verified') break;
        status.textContent = "Sent; the board is replaying it…";
        await new Promise((r) => setTimeout(r, pollMs));
      }
      const game = (answer.games || []).find((g) => g.game === run.game);
      if (!game || !game.over) {
        status.textContent = 'Verified — not listed: no game reached the game over screen.';
        return;
      }
      if (game.listed_by) {
        status.textContent = `Verified: score ${game.score} — not listed again: the same game is ` +
          'listed under an earlier run.';
        return;
      }
      run.score = game.score;
      run.scenario = game.scenario;
      run.clocked = game.clocked === true;
      const table = await (await fetch(`${api}table?scenario=${game.scenario}&limit=${tableLimit}`)).json();
      const place = table.entries.findIndex((e) => e.id === run.id && e.game === run.game) + 1;
      run.place = place || null;
      const where = scenarios[game.scenario] || `scenario ${game.scenario}`;
      status.textContent = `Verified: score ${game.score}, ` +
        (place ? `place ${place} in ${where}.` : `below the best ${tableLimit} in ${where}.`);
      if (!tablePanel.hidden) showTable(game.scenario);
    }

    // ---- The world table -------------------------------------------------

    const open = element('button', { id: 'world-open', tabindex: '-1', text: 'World table' });
    const tabs = element('div', {});
    const rows = element('tbody', { id: 'world-entries' });
    const close = element('button', { type: 'button', tabindex: '-1', text: 'Close' });
    const tablePanel = element('div', { id: 'world-table', class: 'world', hidden: '' }, [
      element('strong', { text: 'The world table' }), ' ', close, tabs,
      element('table', {}, [
        element('thead', {}, [element('tr', {}, ['#', 'Name', 'Score', 'Clock', 'Speed', ''].map(
          (h) => element('th', { text: h })))]),
        rows]),
    ]);
    let scenarioShown = 1;
    for (const [number, label] of Object.entries(scenarios)) {
      const tab = element('button', { type: 'button', tabindex: '-1', 'data-scenario': number, text: label });
      tab.addEventListener('click', () => showTable(Number(number)));
      tabs.append(tab);
    }
    document.body.append(open, tablePanel);
    // The buttons keep the focus where it was: the game's keys stay the game's.
    for (const b of [open, tablePanel]) b.addEventListener('mousedown', (e) => {
      e.stopPropagation();
      if (e.target.tagName === 'BUTTON') e.preventDefault();
    });

    async function showTable(scenario) {
      scenarioShown = scenario;
      for (const tab of tabs.children)
        tab.classList.toggle('chosen', Number(tab.dataset.scenario) === scenario);
      let entries;
      try {
        entries = (await (await fetch(`${api}table?scenario=${scenario}&limit=50`)).json()).entries;
      } catch (error) {
        rows.replaceChildren(element('tr', {}, [element('td', { colspan: '6', text: error.message })]));
        return;
      }
      const mine = new Set(state.runs.map((r) => `${r.id}/${r.game}`));
      rows.replaceChildren(...entries.map((e, i) => {
        // The page plays a recording given by its address.
        const watch = element('a', {
          href: `/?replay=${encodeURIComponent(`${api}runs/${e.id}/recording`)}`, text: 'Watch',
        });
        const row = element('tr', { 'data-id': e.id, 'data-game': String(e.game) }, [
          element('td', { text: String(i + 1) }),
          element('td', { class: 'name', text: e.mark ? `${e.name}·${e.mark.slice(0, 4)}` : e.name }),
          element('td', { class: 'score', text: String(e.score) }),
          // Played on the board's clock, or a time nothing proves.
          element('td', { class: e.clocked ? 'clocked' : 'unclocked', text: e.clocked ? '✓' : '–',
            title: e.clocked ? 'played on the board\'s clock' : 'not clocked' }),
          element('td', { text: speeds[e.speed] ?? String(e.speed) }), element('td', {}, [watch]),
        ]);
        if (mine.has(`${e.id}/${e.game}`)) row.classList.add('chosen');
        return row;
      }));
      if (!entries.length)
        rows.append(element('tr', {}, [element('td', { colspan: '6', text: 'No game yet.' })]));
    }

    function toggleTable() {
      tablePanel.hidden = !tablePanel.hidden;
      if (!tablePanel.hidden) showTable(scenarioShown);
    }
    open.addEventListener('click', toggleTable);
    close.addEventListener('click', toggleTable);
    if (params.has('world')) toggleTable();
    if (page.arrange) page.arrange();
  }

  return { served, attach, nameProblem, state };
})();
