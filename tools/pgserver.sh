#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL server: a fresh cluster in a temporary
# folder, run by an unprivileged user, reachable only through a Unix socket in that
# folder. The server is stopped and the folder removed however the command ends.
# The command finds the server's maintenance database in VIZUVU_PG and the server's log in
# VIZUVU_PG_LOG, whose lines name the role and database (a test may log a role's statements
# there with "alter role ... set log_statement").
#   tools/pgserver.sh COMMAND [ARGS...]
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
dir=$(mktemp -d /tmp/vizuvu-pg.XXXXXX)
as=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  chown nobody "$dir"
  as=(runuser -u nobody --)
fi
stop() {
  "${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
"${as[@]}" "$bindir/initdb" -D "$dir/data" -U vizuvu -E UTF8 --locale=C.UTF-8 --auth-local=trust >/dev/null
# A role with a password, for the seat that must give one.
cat > "$dir/hba" <<HBA
local all seat scram-sha-256
local all all trust
HBA
"${as[@]}" cp "$dir/hba" "$dir/data/pg_hba.conf"
"${as[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/log" -w \
  -o "-c listen_addresses='' -k $dir -c fsync=off -c full_page_writes=off -c log_line_prefix='%m [%p] %u@%d '" \
  start >/dev/null
export VIZUVU_PG="postgresql://vizuvu@/postgres?host=$dir"
# Tests stop and start the same server through this: "$VIZUVU_PG_CTL stop" or "... start".
cat > "$dir/ctl" <<CTL
#!/usr/bin/env bash
case "\$1" in
  stop) exec ${as[*]} "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop ;;
  start) exec ${as[*]} "$bindir/pg_ctl" -D "$dir/data" -l "$dir/data/log" -w \\
           -o "-c listen_addresses='' -k $dir -c fsync=off -c full_page_writes=off" start ;;
esac
CTL
chmod 755 "$dir/ctl"
export VIZUVU_PG_CTL="$dir/ctl"
export VIZUVU_PG_LOG="$dir/data/log"
psql "$VIZUVU_PG" -qc "create role seat login password 'seat-secret'" >/dev/null
"$@"
