#!/usr/bin/env bash
# A private PostgreSQL 15 cluster for trying the shared index by hand or
# measuring it (docs/shared-index.md): made by initdb in FOLDER, run by an
# unprivileged user when started as root, listening only on a Unix socket in
# FOLDER (whose parent folders that user must be able to pass).
#   scripts/pg-private.sh start FOLDER   prints the URL to put in LUMERITH_INDEX_URL
#   scripts/pg-private.sh stop FOLDER    stops the server (the folder stays)
set -euo pipefail
bin=/usr/lib/postgresql/15/bin
cmd=${1:-}
dir=${2:-}
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop FOLDER" >&2
  exit 2
fi
[ -x "$bin/postgres" ] || { echo "$bin/postgres is missing (scripts/install-deps.sh installs postgresql)" >&2; exit 1; }

# The folder as a URL parameter: every byte outside [A-Za-z0-9._-] percent-encoded.
url_encode() {
  local LC_ALL=C s=$1 out= c h i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [A-Za-z0-9._-]) out+=$c ;;
      *) printf -v h '%%%02X' "'$c"; out+=$h ;;
    esac
  done
  printf '%s' "$out"
}

as_owner=()
if [ "$(id -u)" -eq 0 ]; then as_owner=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi

case "$cmd" in
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$dir"; fi
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U lumerith --auth=trust -E UTF8 --locale=C \
        --no-instructions >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    if ! "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" status >/dev/null 2>&1; then
      "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "-k $dir -c listen_addresses=" start >/dev/null
    fi
    host=$(url_encode "$dir")
    echo "postgresql:///postgres?host=$host&user=lumerith"
    ;;
  stop)
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  *)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
