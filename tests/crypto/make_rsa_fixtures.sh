#!/bin/sh
# Makes the RSA fixtures with openssl into the folder $1: keys of 2048 bits
# (and 1025, whose top byte holds one bit) in every form the importer reads,
# and openssl's own ciphertexts and signatures over a fixed message.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
for bits in 2048 1025; do
  openssl genrsa -out key$bits.pem $bits 2>/dev/null
  openssl pkcs8 -topk8 -nocrypt -in key$bits.pem -outform DER -out key$bits.p8.der
  openssl rsa -in key$bits.pem -traditional -outform DER -out key$bits.rsa.der 2>/dev/null
  openssl rsa -in key$bits.pem -pubout -out pub$bits.pem 2>/dev/null
  openssl rsa -in key$bits.pem -RSAPublicKey_out -out pub$bits.rsa.pem 2>/dev/null
  openssl rsa -in key$bits.pem -RSAPublicKey_out -outform DER -out pub$bits.rsa.der 2>/dev/null
  openssl rsa -in key$bits.pem -pubout -outform DER -out pub$bits.spki.der 2>/dev/null
done
printf 'thirty-two bytes of secret value' > msg.bin
openssl dgst -sha256 -binary msg.bin > digest.bin
openssl pkeyutl -encrypt -pubin -inkey pub2048.pem -pkeyopt rsa_padding_mode:pkcs1 -in msg.bin -out ct_v15.bin
openssl pkeyutl -encrypt -pubin -inkey pub2048.pem -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 \
  -pkeyopt rsa_mgf1_md:sha256 -in msg.bin -out ct_oaep.bin
for bits in 2048 1025; do
  openssl pkeyutl -sign -inkey key$bits.pem -pkeyopt digest:sha256 -in digest.bin -out sig_v15_$bits.bin
  openssl pkeyutl -sign -inkey key$bits.pem -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32 \
    -pkeyopt digest:sha256 -in digest.bin -out sig_pss_$bits.bin
done
touch done
