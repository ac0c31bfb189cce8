// A player's mark without an account: a key pair of this browser's own
// (ECDSA P-256, the private key not extractable), kept in IndexedDB,
// signs each run sent; the board keeps the public key's fingerprint and
// shows its start beside the name. Clearing the browser's storage makes a
// new mark. Used by the board's page and by the game's page it serves.
'use strict';

window.grimbleMark = (function () {
  function request(r) {
    return new Promise((resolve, reject) => {
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
  }

  let pair = null;
  function keyPair() {
    pair = pair || (async () => {
      const open = indexedDB.open('grimblewheel-mark', 1);
      open.onupgradeneeded = () => open.result.createObjectStore('keys');
      const db = await request(open);
      try {
        let keys = await request(db.transaction('keys').objectStore('keys').get('player'));
        if (!keys) {
          keys = await crypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false,
            ['sign', 'verify']);
          await request(db.transaction('keys', 'readwrite').objectStore('keys').put(keys, 'player'));
        }
        return keys;
      } finally {
        db.close();
      }
    })();
    pair.catch(() => { pair = null; });
    return pair;
  }

  const hex = (bytes) => [...new Uint8Array(bytes)].map((b) => b.toString(16).padStart(2, '0')).join('');
  const base64url = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes)))
    .replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

  // The query parameters that sign a run (the recording's digest and the
  // session token, if any), and the mark they give; where the browser has
  // no Web Crypto or storage (a page not of a secure origin) none: the run
  // goes without a mark.
  async function sign(bytes, token = '') {
    try {
      const keys = await keyPair();
      const digest = hex(await crypto.subtle.digest('SHA-256', bytes));
      const text = new TextEncoder().encode(`grimblewheel run ${digest} ${token}`);
      const signature = await crypto.subtle.sign({ name: 'ECDSA', hash: 'SHA-256' }, keys.privateKey, text);
      const spki = await crypto.subtle.exportKey('spki', keys.publicKey);
      const query = new URLSearchParams({ key: base64url(spki), signature: base64url(signature) });
      if (token) query.set('token', token);
      return { query: query.toString(), mark: hex(await crypto.subtle.digest('SHA-256', spki)).slice(0, 16) };
    } catch (e) {
      return { query: '', mark: null };
    }
  }

  // A name as the tables show it: with the start of its player's mark.
  const shown = (name, mark) => (mark ? `${name}·${mark.slice(0, 4)}` : name);

  return { sign, shown };
})();
