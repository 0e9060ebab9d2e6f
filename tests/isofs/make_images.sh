#!/bin/sh
# Volume images made by real tools, and 7-Zip's extraction of each, for the
# reader tests. Usage: make_images.sh <output dir>. Needs xorriso,
# genisoimage and 7zz (Debian packages xorriso, genisoimage, 7zip); without
# them only the "done" marker is written and the tests that need images skip.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
for tool in xorriso genisoimage 7zz; do
  command -v $tool >/dev/null || { echo "missing $tool" >"$out/done"; exit 0; }
done
# Times are recorded in the local zone with its offset; a zone 5:30 ahead of
# UTC makes the readers apply the offset.
export TZ=Asia/Kolkata

# The common tree: sizes around the 2048-byte sector, empty files and
# directories, names equal but for case, a long Unicode name.
tree=$out/tree
mkdir -p "$tree/Dir/Sub" "$tree/empty dir"
printf 'hello, volume\n' >"$tree/readme.txt"
touch -d '2021-03-04 05:06:07 UTC' "$tree/readme.txt"
for n in 1 2047 2048 2049 4096 6145; do
  head -c $n /dev/urandom >"$tree/Dir/size$n.bin"
done
: >"$tree/Dir/empty.txt"
head -c 100000 /dev/urandom >"$tree/Dir/Sub/large.bin"
printf lower >"$tree/abc"
printf UPPER >"$tree/ABC"
printf u >"$tree/Ünïcødé ñame — 長い名前 that goes on and on to be over sixty-four characters.txt"

# Joliet: a deep tree (22 levels) and a name of 103 UCS-2 units.
joliet=$out/joliet_tree
cp -a "$tree" "$joliet"
deep=$joliet
for i in $(seq 1 22); do deep=$deep/level$i; done
mkdir -p "$deep"
printf bottom >"$deep/bottom.txt"
long=$(printf 'L%.0s' $(seq 1 99))
printf long >"$joliet/$long.txt"

xorriso -as mkisofs -quiet -J -joliet-long -V 'JOLIET_VOL' -o "$out/joliet.iso" "$joliet" 2>/dev/null
genisoimage -quiet -J -joliet-long -V 'GENISO J' -o "$out/joliet_geniso.iso" "$tree"
genisoimage -quiet -iso-level 1 -V 'PRIMARY' -o "$out/primary.iso" "$tree"
genisoimage -quiet -iso-level 4 -V 'ENHANCED' -o "$out/enhanced.iso" "$tree"
# ISO 9660 / UDF bridge: primary, Joliet and UDF 1.02 trees over the same files.
genisoimage -quiet -J -udf -V 'BRIDGE' -o "$out/bridge.iso" "$tree"

# Plain UDF made by mkudffs and filled by udfclient (no mount needed). The
# images are 1 GiB but sparse; udfclient refuses new entries on small ones.
# udfclient stores names byte by byte, so this tree keeps to ASCII names.
udf_tree=$out/udf_tree
mkdir -p "$udf_tree"
cp -a "$tree/readme.txt" "$tree/abc" "$tree/ABC" "$tree/Dir" "$tree/empty dir" "$udf_tree/"
command -v mkudffs >/dev/null && command -v udfclient >/dev/null && for rev in 0x0102 0x0201; do
  img=$out/udf$rev.iso
  truncate -s 1G "$img"
  mkudffs --media-type=hd --blocksize=2048 --udfrev=$rev --label="UDF$rev" "$img" >/dev/null
  vol=$(printf 'ls\nquit\n' | udfclient -b 2048 "$img" 2>/dev/null | awk '/^d/ {print $NF; exit}')
  (
    cd "$udf_tree"
    echo "cd $vol"
    find . -mindepth 1 -type d | sed 's|^\./||' | while read -r d; do echo "mkdir \"$d\""; done
    find . -type f | sed 's|^\./||' | while read -r f; do
      echo "lcd $udf_tree/$(dirname "$f")"
      echo "cd /$vol/$(dirname "$f")"
      echo "put \"$(basename "$f")\""
    done
    echo quit
  ) | udfclient -W -b 2048 "$img" >/dev/null 2>&1
done

for image in joliet joliet_geniso primary enhanced bridge udf0x0102 udf0x0201; do
  [ -f "$out/$image.iso" ] || continue
  7zz x -y -o"$out/$image.ref" "$out/$image.iso" >/dev/null
done
echo ok >"$out/done"
