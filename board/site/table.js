// The board's own page: sends a recording, follows its run, shows the table.
const speeds = { 4: 'turbo', 5: 'normal', 6: 'slow', 0: 'unthrottled' };
const statusLine = document.getElementById('status');

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

async function showTable() {
  const scenario = document.querySelector('input[name=scenario]:checked').value;
  const res = await fetch(`/api/v1/table?scenario=${scenario}&limit=50`);
  const { entries } = await res.json();
  const body = document.getElementById('entries');
  body.replaceChildren();
  entries.forEach((e, i) => {
    const row = body.insertRow();
    cell(row, i + 1);
    cell(row, window.grimbleMark.shown(e.name, e.mark), 'name');
    cell(row, e.score, 'score');
    // A game played on the board's clock, or one whose time nothing proves.
    cell(row, e.clocked ? 'clocked' : 'not clocked', e.clocked ? 'clocked' : 'unclocked');
    cell(row, speeds[e.speed] ?? e.speed);
    cell(row, e.verified.slice(0, 10));
    const watch = document.createElement('a');
    // The page plays a recording given by its address.
    watch.href = `/?replay=${encodeURIComponent(`/api/v1/runs/${e.id}/recording`)}`;
    watch.textContent = 'Watch';
    row.insertCell().append(watch);
  });
}

async function follow(id) {
  for (;;) {
    const run = await (await fetch(`/api/v1/runs/${id}`)).json();
    if (run.status === 'verified') {
      const scores = run.games.map((g) => g.score).join(', ');
      statusLine.textContent = `Verified: ${run.games.length === 1 ? 'score' : 'scores'} ${scores}.`;
      return showTable();
    }
    if (run.status === 'refused') {
      statusLine.textContent = `Refused: ${run.reason}.`;
      return;
    }
    statusLine.textContent = 'Waiting for the replay…';
    await new Promise((r) => setTimeout(r, 500));
  }
}

document.getElementById('send').addEventListener('submit', async (event) => {
  event.preventDefault();
  const file = document.getElementById('file').files[0];
  const name = document.getElementById('name').value;
  statusLine.textContent = 'Sending…';
  const bytes = await file.arrayBuffer();
  const signed = await window.grimbleMark.sign(bytes);
  const query = `name=${encodeURIComponent(name)}` + (signed.query ? `&${signed.query}` : '');
  const res = await fetch(`/api/v1/runs?${query}`, {
    method: 'POST', body: bytes, headers: { 'Content-Type': 'application/octet-stream' },
  });
  const answer = await res.json().catch(() => ({}));
  if (res.status === 200 || res.status === 202) return follow(answer.id);
  statusLine.textContent = `Not sent: ${answer.error || res.status}.`;
});
for (const radio of document.querySelectorAll('input[name=scenario]')) radio.addEventListener('change', showTable);
showTable();
