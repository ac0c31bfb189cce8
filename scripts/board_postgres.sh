#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the board's tests: Debian's postgresql
# package, its own data folder in a temporary folder, a free port on
# 127.0.0.1, run as an unprivileged user (PostgreSQL refuses root).
# Sourced: grimble_pg_start DATABASE... sets GRIMBLE_BOARD_POSTGRES to
# postgresql://postgres@127.0.0.1:PORT/ (append a database name) and
# creates the databases; grimble_pg_stop stops the cluster and removes it.

grimble_pg_bin() {
  local initdb
  initdb=$(ls -d /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -1)
  [ -n "$initdb" ] && dirname "$initdb"
}

# Runs a command as the cluster's owner.
grimble_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

grimble_pg_start() {
  local bin port tries=0
  bin=$(grimble_pg_bin) || { echo "board: no PostgreSQL server installed" >&2; return 1; }
  GRIMBLE_PG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/grimble-pg.XXXXXX")
  [ "$(id -u)" -eq 0 ] && chown postgres: "$GRIMBLE_PG_DIR"
  grimble_pg_as_owner "$bin/initdb" -D "$GRIMBLE_PG_DIR/data" -U postgres -A trust -E UTF8 \
    --no-sync >"$GRIMBLE_PG_DIR/initdb.log" 2>&1 || {
    cat "$GRIMBLE_PG_DIR/initdb.log" >&2
    return 1
  }
  # A port the kernel just handed out and let go is free; another run may
  # still take it first, so a refused start tries another.
  while :; do
    port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })' 2>/dev/null ||
      echo $((20000 + RANDOM % 40000)))
    if grimble_pg_as_owner "$bin/pg_ctl" -D "$GRIMBLE_PG_DIR/data" -w -t 60 -l "$GRIMBLE_PG_DIR/server.log" \
      -o "-p $port -k $GRIMBLE_PG_DIR -c listen_addresses=127.0.0.1 -c max_connections=200" \
      start >/dev/null; then
      break
    fi
    tries=$((tries + 1))
    if [ "$tries" -ge 5 ]; then
      cat "$GRIMBLE_PG_DIR/server.log" >&2
      return 1
    fi
  done
  GRIMBLE_PG_PORT=$port
  export GRIMBLE_BOARD_POSTGRES="postgresql://postgres@127.0.0.1:$port/"
  local db
  for db in "$@"; do
    grimble_pg_as_owner "$bin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
      -c "CREATE DATABASE $db" >/dev/null || return 1
  done
}

grimble_pg_stop() {
  [ -n "${GRIMBLE_PG_DIR:-}" ] || return 0
  local bin
  bin=$(grimble_pg_bin)
  grimble_pg_as_owner "$bin/pg_ctl" -D "$GRIMBLE_PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$GRIMBLE_PG_DIR"
  GRIMBLE_PG_DIR=
}

# Stops the cluster at once, as a crash would, and starts it again on the
# same port and data.
grimble_pg_restart() {
  local bin
  bin=$(grimble_pg_bin)
  grimble_pg_as_owner "$bin/pg_ctl" -D "$GRIMBLE_PG_DIR/data" -m immediate -w -t 60 restart \
    >/dev/null
}
