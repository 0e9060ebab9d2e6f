#!/bin/sh
# interrupted_run.sh WINE_RUN SATCHEL_EXE STUB_EXE CHILD_EXE WORK_DIR: Ctrl+C
# during a run, as a console delivers it (SIGINT to a Wine process reaches
# its console handler). The stub is started from cmd, as a user would.
#  1. During extraction: the stub stops extracting, fails with exit code 99,
#     never runs the program and leaves no work directory behind.
#  2. While the program runs: Ctrl+C reaches the stub and the program; the
#     program ends with 130, the stub passes that on and deletes its work
#     directory.
set -eu
wine_run=$1 satchel=$2 stub=$3 child=$4 work=$5
winpath() { echo "Z:$1" | tr / '\\'; }
fail() { echo "FAIL: $*"; cat "$work/out.txt" "$work/err.txt" 2>/dev/null; exit 1; }

# The Unix process of the Wine process whose command line matches $1.
pid_of() {
  for p in /proc/[0-9]*; do
    case $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null) in $1) echo "${p#/proc/}"; return ;; esac
  done
}

# Waits up to a minute for the shell test $1 to hold.
wait_until() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ $tries -le 600 ] || fail "waited a minute for: $1"
    sleep 0.1
  done
}

pack() {  # pack NAME: packs $work/src into $work/NAME.exe
  "$wine_run" "$satchel" pack "$(winpath "$work/src")" -o "$(winpath "$work/$1.exe")" \
    --stub "$(winpath "$stub")" --mount-payload false --use-stderr true >/dev/null
}

start() {  # start NAME: runs $work/NAME.exe from cmd in the background
  "$wine_run" cmd /c "$(winpath "$work/$1.exe")" >"$work/out.txt" 2>"$work/err.txt" &
  runner=$!
}

ended_with() {  # ended_with CODE: the run's exit code
  code=0
  wait $runner || code=$?
  [ $code = "$1" ] || fail "exit code $code, expected $1"
}

rm -rf "$work" && mkdir -p "$work/src/d"
temp=$("$wine_run" winepath -u "$("$wine_run" cmd /c echo %TEMP% | tr -d '\r')")
cp "$child" "$work/src/autorun.exe"

i=0
while [ $i -lt 4000 ]; do
  echo "file $i" >"$work/src/d/f$i.txt"
  i=$((i + 1))
done
pack extracting
start extracting
wait_until 'ls -d "$temp"/extracting-*/d >/dev/null 2>&1'
kill -INT "$(pid_of 'Z:*extracting.exe*')"
ended_with 99
grep -q "error 31 extracting volume" "$work/err.txt" || fail "no extraction failure traced"
! grep -q "cwd=" "$work/out.txt" || fail "the program ran after Ctrl+C"
! ls -d "$temp"/extracting-* >/dev/null 2>&1 || fail "the work directory was left behind"
echo "Ctrl+C during extraction: exit code 99, no program, no work directory"

rm -rf "$work/src/d"
pack waiting
SATCHEL_CHILD_WAIT=1 start waiting
wait_until 'grep -q "^waiting" "$work/out.txt"'
kill -INT "$(pid_of 'Z:*waiting.exe*')" "$(pid_of '*waiting-*autorun.exe*')"
ended_with 130
grep -q "^interrupted" "$work/out.txt" || fail "the program did not see Ctrl+C"
! ls -d "$temp"/waiting-* >/dev/null 2>&1 || fail "the work directory was left behind"
echo "Ctrl+C while the program runs: its exit code 130 passed on, no work directory"
rm -rf "$work"
