#!/usr/bin/env bash
# Start-to-program-start time and peak memory of the stub under Wine, side by
# side with an NSIS installer (amd64-unicode, solid LZMA) that extracts the
# same files to its plug-ins folder under TEMP and runs the same program.
#
#   bench/stub_start_compare.sh [SIZE_MB ...]      (default 10 200 1024)
#
# For each size: the mixed tree of extract_compare.sh plus autorun.exe (the
# stand-in setup program, which exits at once with SATCHEL_CHILD_EXIT),
# packed by satchel pack (LZMA, SHA-256, extraction instead of a mount) and by
# makensis; then RUNS runs (default 3) of each, alternating, under one warm
# wineserver in a prefix of its own. Each run must end with the program's
# exit code.
#
# Measured per run, by a monitor that starts the program and adopts every
# process it spawns (Wine starts Windows processes detached, so the monitor is
# their child subreaper):
#   start:  from the launch until a process running autorun.exe appears
#           (polled every 5 ms);
#   total:  from the launch until the launched program exits, clean-up
#           included;
#   left:   the files the run left in the prefix's TEMP (removed before the
#           next run);
#   memory: the peak of the summed proportional set sizes (Pss) of every
#           process of the tree, sampled with the polls. The shared
#           wineserver and the prefix's background services, started before
#           the run, are not counted.
# The medians are printed.
set -euo pipefail
# shellcheck source=bench/extract_compare.sh
source "$(dirname "$0")/extract_compare.sh"

# wine_measure EXE ARGS...: one monitored run; prints
# "exit start_s total_s peak_pss_kib".
wine_measure() {
  python3 - "$@" <<'EOF'
import ctypes, os, subprocess, sys, time

ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER

def tree(root):
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/children") as f:
                    todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return found

def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            return sum(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except (OSError, ValueError):
        return 0

def runs_program(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return b"autorun.exe" in f.read().lower()
    except OSError:
        return False

me = os.getpid()
t0 = time.monotonic()
child = subprocess.Popen(["/usr/lib/wine/wine64"] + sys.argv[1:], stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
start, peak, status = None, 0, None
while status is None:
    pids = [p for p in tree(me) if p != me]
    peak = max(peak, sum(pss_kib(p) for p in pids))
    if start is None and any(runs_program(p) for p in pids):
        start = time.monotonic() - t0
    while True:
        try:
            pid, code = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
        if pid == child.pid:
            status, total = os.waitstatus_to_exitcode(code), time.monotonic() - t0
    time.sleep(0.005)
print(status, -1 if start is None else round(start, 3), round(total, 3), peak)
EOF
}

# make_installers SIZE_MB DIR: the tree with autorun.exe, our executable and
# the NSIS installer of it; prints the build times.
make_installers() {
  local size_mb=$1 dir=$2 tree=$bench_scratch/tree-${1}M
  make_tree "$size_mb" "$tree"
  rm -rf "$dir" && mkdir -p "$dir"
  cp -al "$tree" "$dir/files"
  cp "$bench_scratch/autorun.exe" "$dir/files/autorun.exe"
  local ours nsis
  measure ours "$satchel" pack "$dir/files" -o "$dir/ours.exe" --stub "$stub" --mount-payload false
  measure nsis makensis -V1 -DSOURCE="$dir/files" -DOUTFILE="$dir/nsis.exe" "$bench_root/bench/nsis/extract_run.nsi"
  printf 'packed %s MB: satchel pack %s s (%s MiB), makensis %s s (%s MiB)\n' "$size_mb" "${ours% *}" \
    $(($(stat -c %s "$dir/ours.exe") >> 20)) "${nsis% *}" $(($(stat -c %s "$dir/nsis.exe") >> 20))
}

# compare_size SIZE_MB: alternating runs of both, then their table rows.
compare_size() {
  local size_mb=$1 dir=$bench_scratch/stub-${1}M run ours=() nsis=() line
  make_installers "$size_mb" "$dir"
  left_in_temp >/dev/null
  for ((run = 0; run < ${RUNS:-3}; ++run)); do
    line=$(SATCHEL_CHILD_EXIT=7 wine_measure "$dir/ours.exe")
    check_exit "$line" satchel
    ours+=("${line#* } $(left_in_temp)")
    line=$(SATCHEL_CHILD_EXIT=7 wine_measure "$dir/nsis.exe" /S)
    check_exit "$line" NSIS
    nsis+=("${line#* } $(left_in_temp)")
  done
  local files bytes
  files=$(tree_files "$dir/files")
  bytes=$(tree_bytes "$dir/files")
  rows+=("$(median_row "$size_mb MB satchel" "$files" "$bytes" "${ours[@]}")")
  rows+=("$(median_row "$size_mb MB NSIS" "$files" "$bytes" "${nsis[@]}")")
  rm -rf "$dir/files"
}

# left_in_temp: counts the files in the prefix's TEMP, then empties it.
left_in_temp() {
  local temp
  temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp
  mkdir -p "$temp"
  find "$temp" -mindepth 1 -type f | wc -l
  find "$temp" -mindepth 1 -delete
}

check_exit() {
  if [[ ${1%% *} != 7 ]]; then
    echo "$2 run ended with \"$1\" instead of the program's exit code 7" >&2
    exit 1
  fi
}

# median_row NAME FILES BYTES "start total pss left"...: the row of the
# medians.
median_row() {
  local name=$1 files=$2 bytes=$3 column medians=()
  shift 3
  for column in 1 2 3 4; do
    medians+=("$(printf '%s\n' "$@" | cut -d' ' -f$column | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')")
  done
  echo "$name|$files|$bytes|${medians[0]}|${medians[1]}|$((medians[2] >> 10))|${medians[3]}"
}

print_start_table() {
  printf '\nstub start under Wine, median of %s runs\n' "${RUNS:-3}"
  printf '%-16s %7s %8s %9s %9s %9s %9s %11s %10s %10s\n' contender files "start s" "total s" "MB/s" "files/s" \
    "peak MiB" "start ours/" "mem ours/" "left files"
  printf '%s\n' "${rows[@]}" | awk -F'|' '
    NR % 2 == 1 { os = $4; om = $6 }
    { printf "%-16s %7d %8.2f %9.2f %9.1f %9.0f %9.1f %11.2f %10.2f %10d\n", $1, $2, $4, $5,
        $3 / 1048576 / $4, $2 / $4, $6, os / $4, om / $6, $7 }'
}

main_stub() {
  local sizes=("$@")
  ((${#sizes[@]})) || sizes=(10 200 1024)
  build_tools
  mkdir -p "$bench_scratch"
  x86_64-w64-mingw32-gcc -O2 -municode -static -o "$bench_scratch/autorun.exe" "$bench_root/tests/stub/setup_child.c"
  uptime
  rows=()
  local size
  for size in "${sizes[@]}"; do compare_size "$size"; done
  print_start_table
  uptime
}

# The runs share one warm wineserver in the benchmark's own prefix.
if [[ -z ${BENCH_WINE_SESSION:-} ]]; then
  export WINEPREFIX=$bench_scratch/wineprefix BENCH_WINE_SESSION=1
  exec "$bench_root/scripts/wine-session" "$0" "$@"
fi
main_stub "$@"
