#!/bin/sh
# signed_run.sh WINE_RUN SATCHEL_EXE STUB_EXE CHILD_EXE WORK_DIR: packs a
# folder holding the stand-in setup program, signs the result with a fresh
# self-signed certificate and runs the signed copy: it must still find its
# payload and pass the program's exit code through.
set -eu
wine_run=$1 satchel=$2 stub=$3 child=$4 work=$5
winpath() { echo "Z:$1" | tr / '\\'; }
rm -rf "$work" && mkdir -p "$work/src"
cp "$child" "$work/src/autorun.exe"
"$wine_run" "$satchel" pack "$(winpath "$work/src")" -o "$(winpath "$work/packed.exe")" \
  --stub "$(winpath "$stub")" --mount-payload false --use-stderr true
openssl req -x509 -newkey rsa:2048 -keyout "$work/key.pem" -out "$work/cert.pem" -days 1 -nodes \
  -subj /CN=satchel-test 2>/dev/null
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$work/packed.exe" \
  -out "$work/signed.exe" >/dev/null
code=0
SATCHEL_CHILD_EXIT=6 "$wine_run" "$work/signed.exe" >"$work/out.txt" 2>"$work/err.txt" || code=$?
rm -rf "$work"
[ "$code" = 6 ] || { echo "the signed copy exited with $code, expected 6"; exit 1; }
echo "the signed copy ran its program (exit code 6)"
