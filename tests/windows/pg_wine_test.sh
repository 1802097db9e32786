#!/usr/bin/env bash
# test_pg.exe under Wine against private PostgreSQL servers that this, the
# Linux side, starts: each cluster made by initdb in a temporary folder and
# run as nobody (as tests/cache/pg_server.cpp does on Linux), but listening on
# 127.0.0.1 (libpq on Windows speaks TCP only), taking only TLS with a
# certificate of a test authority made for the run (the clients ask
# sslmode=verify-full) and a password login (SCRAM; the run's password in
# PGPASSWORD). The tests ask for servers through files in a folder
# (tests/cache/pg_server_win.cpp); LUMERITH_REQUIRE_PG=1, so a server that
# cannot be had fails the test instead of skipping it.
#
# pg_wine_test.sh TEST_PG_EXE [GTEST ARGUMENTS...]
set -euo pipefail
exe=$1
shift
PG_BIN=/usr/lib/postgresql/15/bin
for tool in "$PG_BIN/initdb" "$PG_BIN/postgres" /usr/bin/openssl /usr/bin/setpriv; do
  [ -x "$tool" ] || { echo "pg_wine_test: $tool is missing" >&2; exit 1; }
done
source "$(dirname "$0")/wine_prefix.sh"

work=$(mktemp -d /tmp/lumerith-pg-wine.XXXXXX)
chmod 755 "$work"
broker_pid=
cleanup() {
  set +e
  [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null || true
  for pidfile in "$work"/clusters/*/pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill -INT "$pid" 2>/dev/null || true
  done
  sleep 0.5
  for pidfile in "$work"/clusters/*/pid; do
    [ -f "$pidfile" ] && kill -KILL "$(cat "$pidfile")" 2>/dev/null || true
  done
  rm -rf "$work"
  wine_prefix_cleanup
}
trap cleanup EXIT
mkdir -p "$work/req" "$work/ans" "$work/clusters"

# The test authority and the server's certificate, for the address the
# clients name.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Lumerith test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$work/ca.key" -out "$work/ca.crt" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.crt" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/server.ext" -out "$work/server.crt" 2>/dev/null
rm -f "$work/ca.key"
chown nobody "$work/server.key" "$work/server.crt"
chmod 600 "$work/server.key"
# Letters and digits only (the tests put it into CREATE ROLE as it is).
password=$(openssl rand -hex 16)
printf '%s\n' "$password" >"$work/pwfile"
chown nobody "$work/pwfile"
chmod 600 "$work/pwfile"

# A simple command, so that a job started with it is the program itself.
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

start_cluster() {
  local id=$1 dir=$work/clusters/$1
  mkdir -p "$dir"
  chown nobody "$dir"
  "${as_nobody[@]}" "$PG_BIN/initdb" -D "$dir/data" -U lumerith --auth=scram-sha-256 --pwfile="$work/pwfile" -E UTF8 \
    --locale=C --no-sync --no-instructions >"$dir/initdb.log" 2>&1 || { echo "error initdb: $(tail -c 300 "$dir/initdb.log")"; return; }
  # TLS only, from this machine only, with a password.
  printf 'hostssl all all 127.0.0.1/32 scram-sha-256\n' >"$dir/data/pg_hba.conf"
  local try port pid
  for try in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 30000))
    : >"$dir/server.log"
    chown nobody "$dir/server.log"
    "${as_nobody[@]}" "$PG_BIN/postgres" -D "$dir/data" -p "$port" -c listen_addresses=127.0.0.1 \
      -c unix_socket_directories= -c ssl=on -c ssl_cert_file="$work/server.crt" -c ssl_key_file="$work/server.key" \
      -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=60 -c shared_buffers=16MB \
      >>"$dir/server.log" 2>&1 </dev/null &
    pid=$!
    for _ in $(seq 300); do
      if grep -q "ready to accept connections" "$dir/server.log"; then
        echo "$pid" >"$dir/pid"
        echo "ok $id $port"
        return
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    grep -q "could not bind" "$dir/server.log" || break
  done
  echo "error the server did not start: $(tail -c 300 "$dir/server.log" | tr '\n' ' ')"
}

stop_cluster() {
  local dir=$work/clusters/$1 pid
  [ -f "$dir/pid" ] || { echo "error no server $1"; return; }
  pid=$(cat "$dir/pid")
  kill -INT "$pid" 2>/dev/null || true
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$dir"
  echo ok
}

# Only a process of that test's own server is stopped or let go.
signal_backend() {
  local signal=$1 id=$2 pid=$3 dir=$work/clusters/$2
  [[ "$pid" =~ ^[0-9]+$ ]] && [ -f "$dir/pid" ] || { echo "error no such server process"; return; }
  if [ "$(ps -o ppid= -p "$pid" | tr -d ' ')" != "$(cat "$dir/pid")" ]; then
    echo "error $pid is not a process of server $id"
    return
  fi
  kill "-$signal" "$pid" && echo ok || echo "error kill failed"
}

handle() {
  local name=$1 verb id arg answer
  read -r verb id arg <"$work/req/$name.taken" || true
  rm -f "$work/req/$name.taken"
  # Names and ids become paths here: only what this side hands out passes.
  [[ "$name" =~ ^[0-9]+-[0-9]+$ ]] || return 0
  [ "$verb" = start ] || [[ "$id" =~ ^s[0-9]+-[0-9]+$ ]] || verb=invalid
  case "$verb" in
    start) answer=$(start_cluster "s$name") ;;
    stop) answer=$(stop_cluster "$id") ;;
    pause) answer=$(signal_backend STOP "$id" "$arg") ;;
    resume) answer=$(signal_backend CONT "$id" "$arg") ;;
    *) answer="error unknown request" ;;
  esac
  printf '%s\n' "$answer" >"$work/ans/$name.tmp"
  mv "$work/ans/$name.tmp" "$work/ans/$name"
}

(
  shopt -s nullglob
  while :; do
    for request in "$work"/req/*.req; do
      name=$(basename "$request" .req)
      mv "$request" "$work/req/$name.taken" 2>/dev/null || continue
      handle "$name" &
    done
    sleep 0.05
  done
) &
broker_pid=$!

export LUMERITH_PG_BROKER=$(win_path "$work") PGPASSWORD=$password LUMERITH_REQUIRE_PG=1
"$WINE" "$exe" "$@"

# The login and the certificate are really checked: a wrong password, and a
# server certificate that the authority the clients trust did not sign, are
# both refused, with libpq's own words.
one=--gtest_filter=PgStoreTest.EntriesComeBackExactly
refused() {
  local why=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "pg_wine_test: a server was used $why" >&2
    return 1
  fi
  printf '%s\n' "$output"
}
out=$(PGPASSWORD=wrong0password refused "with a wrong password" "$WINE" "$exe" "$one")
grep -q 'password authentication failed for user "lumerith"' <<<"$out" ||
  { echo "pg_wine_test: a wrong password was not refused as such:" >&2; printf '%s\n' "$out" >&2; exit 1; }
mv "$work/ca.crt" "$work/ca.crt.run"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another CA" -addext "basicConstraints=critical,CA:TRUE" \
  -keyout /dev/null -out "$work/ca.crt" 2>/dev/null
out=$(refused "whose certificate the trusted authority did not sign" "$WINE" "$exe" "$one")
mv "$work/ca.crt.run" "$work/ca.crt"
grep -q 'certificate verify failed' <<<"$out" ||
  { echo "pg_wine_test: a certificate of another authority was not refused as such:" >&2; printf '%s\n' "$out" >&2; exit 1; }
echo "pg_wine_test: a wrong password and a certificate of another authority are refused"
