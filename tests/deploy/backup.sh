#!/usr/bin/env bash
# The database backups on a scratch database of the local server: the server setup installs the
# schedule and makes the first backup while a counter keeps selling; the backup restored into a
# new file holds every table as the database was at one moment (the sales up to some order and
# the stock they left); a restore never writes over an existing file; only the newest backups are
# kept; a failed backup is logged to the system journal.
#
#   tests/deploy/backup.sh BUILD_DIR
#
# Needs root and the Firebird server on 127.0.0.1:3050. Exits non-zero when a check fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: backup.sh BUILD_DIR}
# shellcheck source=scripts/lib/firebird.sh
. "$root/scripts/lib/firebird.sh"

backup=$root/scripts/quelmora-backup
export QM_CIPHER=$build/quelmora-cipher QM_SETUP_ROOT
data=$(qm_data_dir)
db=$(mktemp -u "$data/backup-live-XXXXXXXX.fdb")
restored=$(mktemp -u "$data/backup-restored-XXXXXXXX.fdb")
work=$(mktemp -d)
QM_SETUP_ROOT=$work/root
writer=
cleanup() {
    touch "$work/stop"
    [[ -z $writer ]] || wait "$writer" 2>/dev/null || true
    "$root/scripts/drop-db" "$db" || true
    "$root/scripts/drop-db" "$restored" || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { printf 'ok   %s\n' "$1"; }
fail() {
    printf 'FAIL %s\n' "$1" >&2
    shift
    (($# == 0)) || printf '     %s\n' "$@" >&2
    failures=$((failures + 1))
}
check() { # name command...
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}
# The SQL of standard input as SYSDBA on a database, without headings, lines trimmed.
query() {
    { echo "SET HEADING OFF;"; cat; } | qm_isql_sysdba "$(qm_attachment "$1")" |
        sed -e 's/[[:space:]]*$//' -e '/^$/d'
}
purchases() { query "$1" <<<"SELECT COUNT(*) FROM PURCHASES;" | tr -d ' '; }

"$root/scripts/create-db" "$db" --demo >/dev/null
# An article with stock enough for the whole run.
qm_isql_sysdba "$(qm_attachment "$db")" <<<"INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, AMOUNT, PRICE)
VALUES (990001, 'ZAPAS', 'Krzesło zapasowe', 1000000, 99.00);
COMMIT;"

# --- A counter sells, one committed purchase after another, as the program's user ---------------
(
    i=0
    while [[ ! -e $work/stop ]]; do
        i=$((i + 1))
        printf "EXECUTE PROCEDURE WORKERS_PURCHASE(1001, 990001, '77/990001/%d', 'Krzesło zapasowe');\nCOMMIT;\n" "$i"
        sleep 0.005
    done
) | ISC_USER=QUELMORA ISC_PASSWORD=$(qm_db_password) isql-fb -q -b -ch UTF8 "$(qm_attachment "$db")" \
    >"$work/writer.log" 2>&1 &
writer=$!
initial=$(purchases "$db")
for _ in $(seq 100); do
    (($(purchases "$db") > initial + 20)) && break
    sleep 0.1
done

# --- The setup installs the schedule and makes the first backup --------------------------------
before=$(purchases "$db")
out=$(printf '%s\n' "$(qm_db_password)" |
    "$root/scripts/quelmora-server-setup" --backup "$work/kopie" --backup-every 2 \
        --backup-keep 2 "$db" 2>&1) || fail "the setup with --backup" "$out"
after=$(purchases "$db")
touch "$work/stop"
wait "$writer" || fail "the counter's writes" "$(cat "$work/writer.log")"
writer=
((before < after)) && pass "the counter sold while the backup was made ($before, then $after)" ||
    fail "the counter sold while the backup was made" "$before, then $after"

first=$(sed -n 's/^Pierwsza kopia: //p' <<<"$out")
[[ -f $first ]] && pass "the first backup is made" || fail "the first backup is made" "$out"
check "the backups' directory is root's and firebird's only" \
    test "$(stat -c '%U:%G %a' "$work/kopie")" == "root:firebird 750"
check "the backup is readable by root and firebird only" \
    test "$(stat -c '%U:%G %a' "$first")" == "root:firebird 640"
conf=$QM_SETUP_ROOT/etc/quelmora/backup.conf
check "the settings of the backups are root's only" test "$(stat -c '%a' "$conf")" == 600
expected_cron="0 */2 * * * root $backup run --config $conf"
if grep -qxF "$expected_cron" "$QM_SETUP_ROOT/etc/cron.d/quelmora-backup" 2>/dev/null; then
    pass "the schedule runs the backup every two hours"
else
    fail "the schedule runs the backup every two hours" "expected: $expected_cron" \
        "got: $(cat "$QM_SETUP_ROOT/etc/cron.d/quelmora-backup" 2>&1)"
fi

# --- Restored, the backup is the database at one moment ----------------------------------------
if out=$("$backup" restore "$first" "$restored" 2>&1); then
    pass "the backup is restored and checked"
else
    fail "the backup is restored and checked" "$out"
fi
tables=$(query "$db" <<<"SELECT TRIM(RDB\$RELATION_NAME) FROM RDB\$RELATIONS
 WHERE COALESCE(RDB\$SYSTEM_FLAG, 0) = 0 ORDER BY 1;" | tr '\n' ' ')
[[ $tables == "ARTICLES PURCHASES WORKERS WRITE_KEYS " ]] ||
    fail "every table is compared" "tables: $tables (compare the new ones below)"
last=$(query "$restored" <<<"SELECT MAX(ORDER_ID) FROM PURCHASES;" | tr -d ' ')
# The live database, taken back to the restored last order: the sales after it undone.
at_backup="SELECT * FROM WORKERS ORDER BY WORKER_ID;
SELECT ARTICLE_ID, ODWO_ID, CODE, NAME, NAME_OF_FABRIC, NAME_OF_FABRIC2, NAME_OF_CORPUS,
       AMOUNT + (SELECT COUNT(*) FROM PURCHASES P WHERE P.ARTICLE_ID = A.ARTICLE_ID
                  AND P.ORDER_ID > $last AND P.CANCELLED_AT IS NULL),
       PARENT_OF_ARTICLE_ID, QBM, PRICE FROM ARTICLES A ORDER BY ARTICLE_ID;
SELECT * FROM PURCHASES WHERE ORDER_ID <= $last ORDER BY ORDER_ID;
SELECT K.WRITE_KEY, K.FENCED_AT FROM WRITE_KEYS K
  JOIN PURCHASES P ON P.WRITE_KEY = K.WRITE_KEY WHERE P.ORDER_ID <= $last ORDER BY 1;
SELECT SCHEMA_VERSION_TO_RETURN, DATABASE_ID_TO_RETURN FROM GET_DATABASE_IDENTITY;"
restored_rows=$(query "$restored" <<<"$at_backup")
live_rows=$(query "$db" <<<"$at_backup")
restored_orders=$(purchases "$restored")
if [[ $restored_rows == "$live_rows" && -n $restored_rows ]] && ((restored_orders >= before)); then
    pass "workers, articles, purchases and their keys restored as at one moment, the database's identity with them ($restored_orders purchases)"
else
    fail "workers, articles and purchases restored as at one moment" \
        "$(diff <(echo "$live_rows") <(echo "$restored_rows") | head -20)"
fi

# --- A restore never writes over an existing file ----------------------------------------------
live_before=$(md5sum <"$db")
if err=$("$backup" restore "$first" "$db" 2>&1); then
    fail "a restore over the live database is refused" "$err"
elif ! grep -qF "już istnieje" <<<"$err" || [[ $(md5sum <"$db") != "$live_before" ]]; then
    fail "a restore over the live database is refused" "$err"
else
    pass "a restore over the live database is refused and the database is untouched"
fi

# --- Only the newest backups stay --------------------------------------------------------------
second=$("$backup" run --config "$conf")
third=$("$backup" run --config "$conf")
kept=$("$backup" list --config "$conf" | tr '\n' ' ')
[[ $kept == "$second $third " ]] && pass "the two newest backups are kept" ||
    fail "the two newest backups are kept" "kept: $kept" "made: $first $second $third"

# --- A failed backup goes to the system journal ------------------------------------------------
mkdir "$work/bin"
cat >"$work/bin/logger" <<END
#!/bin/sh
printf '%s\n' "\$*" >>"$work/journal"
END
chmod +x "$work/bin/logger"
sed "s|^database=.*|database=$data/no-such-database.fdb|" "$conf" >"$work/broken.conf"
if PATH=$work/bin:$PATH "$backup" run --config "$work/broken.conf" >/dev/null 2>&1; then
    fail "a failed backup ends with a failure"
else
    pass "a failed backup ends with a failure"
fi
if grep -q -- "-t quelmora-backup -p user.err -- kopia bazy $data/no-such-database.fdb nie powiodła się" \
    "$work/journal" 2>/dev/null; then
    pass "a failed backup is logged to the system journal"
else
    fail "a failed backup is logged to the system journal" "$(cat "$work/journal" 2>&1)"
fi
[[ $("$backup" list --config "$work/broken.conf" | wc -l) == 2 ]] &&
    pass "a failed backup leaves no file" || fail "a failed backup leaves no file"

((failures == 0)) || {
    echo "$failures check(s) failed" >&2
    exit 1
}
