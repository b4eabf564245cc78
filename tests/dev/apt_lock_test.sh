#!/usr/bin/env bash
# What ./dev says while another package manager holds apt's locks. Nothing is installed and
# nothing runs as root: sudo, dpkg-query (every package missing) and apt-get are stubs on PATH,
# apt's lock files are in a scratch folder (APT_CONFIG), and a helper process locks one of them
# as apt and dpkg lock theirs. A CTest test (label dev).
# usage: apt_lock_test.sh   (needs python3 and apt-config)
set -uo pipefail
cd "$(dirname "$0")/../.."

scratch=$(mktemp -d)
holder=
stop_holder() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  holder=
}
trap 'stop_holder; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/dpkg" "$scratch/lists" "$scratch/archives"
cat >"$scratch/apt.conf" <<CONF
Dir::State::status "$scratch/dpkg/status";
Dir::State::lists "$scratch/lists/";
Dir::Cache::archives "$scratch/archives/";
CONF

cat >"$scratch/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/dpkg-query"
# The stub apt-get logs its arguments, then answers as the case says: STUB_UPDATE for update,
# STUB_INSTALL for install. "lock-held" fails as apt does on the lists lock while the holder
# lives, and succeeds once it is gone.
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/bash
echo "$*" >>"$STUB_CALLS"
answer=$STUB_INSTALL
for argument in "$@"; do [ "$argument" = update ] && answer=$STUB_UPDATE; done
case $answer in
  ok) exit 0 ;;
  lock-held)
    kill -0 "$STUB_HOLDER" 2>/dev/null || exit 0
    echo "E: Could not get lock $STUB_SCRATCH/lists/lock. It is held by process $STUB_HOLDER (python3)" >&2
    echo "E: Unable to lock directory $STUB_SCRATCH/lists/" >&2 ;;
  frontend-timeout)
    echo "E: Unable to acquire the dpkg frontend lock ($STUB_SCRATCH/dpkg/lock-frontend), is another process using it?" >&2 ;;
  no-release)
    echo "E: The repository 'http://mirror.invalid/debian bookworm Release' does not have a Release file." >&2 ;;
  no-package)
    echo "E: Unable to locate package cmake" >&2 ;;
esac
exit 100
STUB
chmod +x "$scratch/bin/"*

cat >"$scratch/bin/hold_lock.py" <<'HELPER'
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
print("locked", flush=True)
time.sleep(float(sys.argv[2]))
HELPER

# hold_lock FILE SECONDS: a process holding an fcntl write lock on FILE for SECONDS; sets holder.
hold_lock() {
  python3 "$scratch/bin/hold_lock.py" "$1" "$2" >"$scratch/holder.out" &
  holder=$!
  local tries
  for ((tries = 0; tries < 100; tries++)); do
    grep -q locked "$scratch/holder.out" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "the helper could not lock $1" >&2
  return 1
}

passed=0
failed=0
# One case a line: name | locked file (under the scratch folder, or -) | seconds held |
# wait allowed | update answer | install answer | exit code | lines ./dev must print (;-separated,
# PID the holder) | lines it must not print | least and most apt-get update calls
cases=(
  "lists lock held all along|lists/lock|60|3|lock-held|ok|100|dev: another package manager is at work (process PID (;holds SCRATCH/lists/lock); waiting up to 3 s for it;dev: gave up after waiting 3 s: another package manager held SCRATCH/lists/lock (process PID (;E: Could not get lock SCRATCH/lists/lock;hold_lock.py|its process could not be found|2 99"
  "frontend lock held all along, apt naming no process|dpkg/lock-frontend|60|3|ok|frontend-timeout|100|holds SCRATCH/dpkg/lock-frontend); waiting up to 3 s;dev: gave up after waiting 3 s: another package manager held SCRATCH/dpkg/lock-frontend (process PID (;is another process using it?;hold_lock.py|its process could not be found|1 1"
  "lists lock let go during the wait|lists/lock|2|60|lock-held|no-package|100|waiting up to 60 s for it;E: Unable to locate package cmake|gave up;Could not get lock|2 99"
  "an ordinary failure passed on at once|-|0|60|no-release|ok|100|does not have a Release file|waiting;gave up|1 1"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name locked held wait update install code wanted unwanted calls <<<"$row"
  : >"$scratch/calls"
  rm -f "$scratch/holder.out"
  if [ "$locked" != - ]; then
    hold_lock "$scratch/$locked" "$held" || { failed=$((failed + 1)); continue; }
  fi
  output=$(PATH="$scratch/bin:$PATH" APT_CONFIG="$scratch/apt.conf" BUMPFX_APT_WAIT=$wait \
    STUB_CALLS="$scratch/calls" STUB_HOLDER=${holder:-0} STUB_SCRATCH="$scratch" STUB_UPDATE=$update \
    STUB_INSTALL=$install ./dev build 2>&1)
  status=$?
  problems=()
  [ "$status" -eq "$code" ] || problems+=("exit code $status, want $code")
  IFS=';' read -r -a lines <<<"$wanted"
  for line in "${lines[@]}"; do
    line=${line//SCRATCH/$scratch}
    line=${line//PID/$holder}
    [[ $output == *"$line"* ]] || problems+=("no \"$line\"")
  done
  IFS=';' read -r -a lines <<<"$unwanted"
  for line in "${lines[@]}"; do
    line=${line//SCRATCH/$scratch}
    [[ $output != *"$line"* ]] || problems+=("\"$line\" printed")
  done
  [ "$(grep -c 'Could not get lock' <<<"$output")" -le 1 ] || problems+=("apt's lock errors printed on every try")
  read -r least most <<<"$calls"
  updates=$(grep -c '^-o DPkg::Lock::Timeout=[0-9]* update ' "$scratch/calls")
  [ "$updates" -ge "$least" ] && [ "$updates" -le "$most" ] ||
    problems+=("apt-get update run $updates times, want $least to $most")
  grep -v '^-o DPkg::Lock::Timeout=[0-9]* ' "$scratch/calls" | grep -q . &&
    problems+=("apt-get run without DPkg::Lock::Timeout")
  if [ "$install" = frontend-timeout ]; then
    timeout=$(sed -n 's/^-o DPkg::Lock::Timeout=\([0-9]*\) install .*/\1/p' "$scratch/calls" | head -n 1)
    [ "${timeout:-0}" -ge 1 ] && [ "${timeout:-0}" -le "$wait" ] ||
      problems+=("apt-get install given DPkg::Lock::Timeout=${timeout:-none}, want 1 to $wait")
  fi
  stop_holder
  if [ ${#problems[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name: $(IFS=';'; echo "${problems[*]}")"
    sed 's/^/     | /' <<<"$output"
  fi
done
echo "apt lock tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
