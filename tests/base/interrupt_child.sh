#!/bin/sh
# Usage: interrupt_child.sh <launcher or ""> <signals test program>
# Starts the program as its termination child, sends SIGINT once the child
# waits on the termination pin, and passes when the child woke and exited 0.
# Under Wine, SIGINT to the Wine process reaches the console control handler.
launcher=$1
program=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
$launcher "$program" --termination-child >"$out" 2>&1 &
child=$!
tries=0
until grep -q '^ready' "$out"; do
  tries=$((tries + 1))
  if [ $tries -gt 600 ]; then
    echo "the child never reported ready"
    kill -KILL $child
    exit 1
  fi
  sleep 0.1
done
kill -INT $child
wait $child
code=$?
cat "$out"
[ $code -eq 0 ] || { echo "child exit code $code, expected 0 (woken by the termination pin)"; exit 1; }
