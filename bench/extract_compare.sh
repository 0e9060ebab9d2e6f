#!/usr/bin/env bash
# Packing and extraction of one mixed tree, side by side with the peers.
#
#   bench/extract_compare.sh [SIZE_MB]      (default 1024)
#
# Generates a deterministic mixed tree of SIZE_MB under build/bench/, then
#   packing:    satchel pack (LZMA, SHA-256, 4 MiB blocks, one thread per
#               processor), 7z a -mx5, mksquashfs (its defaults), one run each;
#   extraction: satchel extract of the packed executable, 7z x of the 7z
#               archive, xorriso -osirrox on -extract of the very image the
#               packed executable carries (satchel cat --media); the median of
#               RUNS runs (default 3) each.
# Every extracted tree is compared with the source once. Times are wall
# clock, peak memory is /usr/bin/time's maximum resident set size; the input
# files are in the page cache for every contender.
#
# stub_start_compare.sh sources this file for its helpers; run directly, it
# runs main.
set -euo pipefail

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_scratch=$bench_root/build/bench
native_build=${BENCH_NATIVE_BUILD:-$bench_root/build/native-release}
win64_build=${BENCH_WIN64_BUILD:-$bench_root/build/win64-release}

# The native satchel tool and the Windows stub, each in its release build
# (BENCH_NATIVE_BUILD and BENCH_WIN64_BUILD choose other build folders;
# BENCH_NO_BUILD=1 takes what they hold as it is).
build_tools() {
  if [[ -z ${BENCH_NO_BUILD:-} ]]; then build_targets; fi
  satchel=$native_build/tools/satchel/satchel
  stub=$win64_build/stub/satchel-stub.exe
  # Debian's 7zip installs the program as 7zz; p7zip-full's is 7z.
  sevenzip=$(command -v 7zz || command -v 7z)
}
build_targets() {
  cmake --preset native-release -B "$native_build" >/dev/null
  cmake --build "$native_build" -j2 --target satchel >/dev/null
  cmake --preset win64-release -B "$win64_build" >/dev/null
  cmake --build "$win64_build" -j2 --target satchel-stub >/dev/null
}

# make_tree SIZE_MB DIR: the mixed tree, made again only when its recipe
# changed. A quarter of the bytes are small text-like files (200 B to 32 KiB)
# in folders of a hundred; the rest are a few large files of mixed 64 KiB
# chunks: random bytes, text, and counting records, so they compress partly.
make_tree() {
  local size_mb=$1 dir=$2 recipe="mixed-tree v1 seed 14 size ${1}M"
  if [[ -f $dir.recipe && $(cat "$dir.recipe") == "$recipe" ]]; then return; fi
  rm -rf "$dir" "$dir.recipe"
  python3 - "$size_mb" "$dir" <<'EOF'
import os, random, struct, sys

size_mb, root = int(sys.argv[1]), sys.argv[2]
total = size_mb << 20
rng = random.Random(14)
letters = "etaoinshrdlucmfwypvbgkjqxz"
vocab = ["".join(rng.choices(letters, k=rng.randint(2, 10))) for _ in range(4000)]
weights = [1.0 / (i + 1) for i in range(len(vocab))]
words = rng.choices(vocab, weights, k=(16 << 20) // 6)
pool = "".join(w + ("\n" if rng.random() < 0.08 else " ") for w in words).encode()

def text(n):
    out = bytearray()
    while len(out) < n:
        at = rng.randrange(len(pool) - 2048)
        out += pool[at:at + rng.randint(64, 2048)]
    return bytes(out[:n])

def records(n):
    start = rng.randrange(1 << 30)
    return b"".join(struct.pack("<IIQ", start + i, i * 7, i * i) for i in range(n // 16 + 1))[:n]

def chunk(n):
    kind = rng.random()
    return rng.randbytes(n) if kind < 0.4 else text(n) if kind < 0.8 else records(n)

os.makedirs(root)
small_budget, count = total // 4, 0
while small_budget > 0:
    folder = os.path.join(root, "d%03d" % (count // 100))
    os.makedirs(folder, exist_ok=True)
    n = min(small_budget, int(200 * (160 ** rng.random())))
    with open(os.path.join(folder, "f%05d.txt" % count), "wb") as f:
        f.write(text(n))
    small_budget -= n
    count += 1
large_budget, index = total - total // 4, 0
os.makedirs(os.path.join(root, "large"))
while large_budget > 0:
    n = min(large_budget, rng.randint(total // 40, min(total // 10, 96 << 20)))
    with open(os.path.join(root, "large", "blob%02d.bin" % index), "wb") as f:
        left = n
        while left:
            f.write(chunk(min(left, 65536)))
            left -= min(left, 65536)
    large_budget -= n
    index += 1
EOF
  echo "$recipe" >"$dir.recipe"
}

tree_bytes() { du -sb --apparent-size "$1" | cut -f1; }
tree_files() { find "$1" -type f | wc -l; }

# measure OUT_VAR COMMAND...: runs COMMAND under /usr/bin/time and sets
# OUT_VAR to "seconds peak_kib"; a failing command stops the benchmark.
measure() {
  local -n out=$1
  shift
  local stats start
  stats=$(mktemp)
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M' -o "$stats" "$@" >"$stats.log" 2>&1; then
    echo "failed: $*" >&2
    cat "$stats.log" >&2
    exit 1
  fi
  out=$(awk -v a="$start" -v b="$EPOCHREALTIME" -v k="$(tail -1 "$stats")" 'BEGIN { printf "%.3f %d\n", b - a, k }')
  rm -f "$stats" "$stats.log"
}

# median_of LIST: the median of "seconds peak" pairs by seconds, with the
# largest peak seen.
median_of() {
  printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1; if ($2 > m) m = $2 } END { print t[int((NR + 1) / 2)], m }'
}

# print_table TITLE BYTES FILES NAME "seconds peak_kib" [NAME RESULT]...: the
# first row is ours, and every ratio is ours over that row.
print_table() {
  local bytes=$2 files=$3 ours=$5
  printf '\n%s (%s MB, %s files)\n' "$1" "$((bytes >> 20))" "$files"
  printf '%-34s %9s %9s %9s %10s %11s %10s\n' contender "wall s" "MB/s" "files/s" "peak MiB" "time ours/" "mem ours/"
  shift 3
  while (($# >= 2)); do
    awk -v n="$1" -v r="$2" -v o="$ours" -v b="$bytes" -v f="$files" 'BEGIN {
      split(r, x, " "); split(o, y, " "); d = x[1] > 0 ? x[1] : 0.001
      printf "%-34s %9.2f %9.1f %9.0f %10.1f %11.2f %10.2f\n", n, x[1], b / 1048576 / d, f / d, x[2] / 1024,
        y[1] / d, y[2] / x[2] }'
    shift 2
  done
}

# extract_runs OUT_VAR TARGET COMMAND...: RUNS runs of COMMAND, each into a
# fresh TARGET, the extracted tree compared with the source after the first.
extract_runs() {
  local -n result=$1
  local target=$2 run runs=() one
  shift 2
  for ((run = 0; run < ${RUNS:-3}; ++run)); do
    rm -rf "$target"
    sync
    measure one "$@"
    runs+=("$one")
    if ((run == 0)) && ! diff -rq "$tree" "$target" >/dev/null; then
      echo "extracted tree differs from the source: $*" >&2
      exit 1
    fi
  done
  rm -rf "$target"
  result=$(median_of "${runs[@]}")
}

main() {
  local size_mb=${1:-1024}
  build_tools
  local work=$bench_scratch/extract-${size_mb}M
  tree=$bench_scratch/tree-${size_mb}M
  mkdir -p "$work"
  make_tree "$size_mb" "$tree"
  local bytes files
  bytes=$(tree_bytes "$tree")
  files=$(tree_files "$tree")
  uptime

  local ours_pack zip_pack squash_pack
  rm -f "$work"/ours.exe "$work"/tree.7z "$work"/tree.squashfs
  measure ours_pack "$satchel" pack "$tree" -o "$work/ours.exe" --stub "$stub" --mount-payload false
  measure zip_pack env -C "$tree" "$sevenzip" a -mx5 "$work/tree.7z" .
  measure squash_pack mksquashfs "$tree" "$work/tree.squashfs" -no-progress
  "$satchel" cat --media "$work/ours.exe" >"$work/media.iso"

  print_table "packing" "$bytes" "$files" "satchel pack (lzma, sha256)" "$ours_pack" "7z a -mx5" "$zip_pack" \
    "mksquashfs (defaults)" "$squash_pack"
  local f sizes=""
  for f in ours.exe tree.7z tree.squashfs; do sizes+=" $f $(($(stat -c %s "$work/$f") >> 20))"; done
  echo "output MiB:$sizes"

  local ours_x zip_x iso_x
  extract_runs ours_x "$work/out" "$satchel" extract "$work/ours.exe" "$work/out"
  extract_runs zip_x "$work/out" "$sevenzip" x -o"$work/out" "$work/tree.7z"
  extract_runs iso_x "$work/out" xorriso -osirrox on -indev "$work/media.iso" -extract / "$work/out"

  print_table "extraction, median of ${RUNS:-3}" "$bytes" "$files" "satchel extract" "$ours_x" "7z x" "$zip_x" \
    "xorriso -osirrox on -extract" "$iso_x"
  uptime
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then main "$@"; fi
