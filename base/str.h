// The string library. Narrow strings (str_) are zero-terminated UTF-8, wide
// strings (wstr_) zero-terminated UTF-16; lengths count bytes or 16-bit units.
// A null string pointer reads as the empty string everywhere, and a maximum
// of SIZE_MAX means unbounded. Functions prefixed mp_ allocate their result
// from an allocator (normally an operation's pool); they return null when the
// allocation fails, which the pool counts, and never report errors otherwise.
//
// Text is decoded leniently: a malformed byte or a lone surrogate stands for
// the value utf::kBadCodePoint, which converts to the byte 0xFF in UTF-8 and
// the unit 0xFFFF in UTF-16.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"

// --- Length, copies and other buffer operations ----------------------------

size_t str_len(const char* s);
size_t str_nlen(const char* s, size_t max);
size_t wstr_len(const char16_t* s);
size_t wstr_nlen(const char16_t* s, size_t max);
bool str_is_empty(const char* s);
bool wstr_is_empty(const char16_t* s);

// Copies at most max units of src (and never more than cap - 1) into buf and
// terminates it; does nothing when buf is null or cap is 0. Returns the
// length of the bounded source, so a result >= cap means the copy was cut.
size_t str_copy(char* buf, size_t cap, const char* src, size_t max = SIZE_MAX);
size_t wstr_copy(char16_t* buf, size_t cap, const char16_t* src, size_t max = SIZE_MAX);
// Appends src to the text in buf, cutting it to fit cap and terminating the
// buffer (a buffer without a terminator within cap is cut at cap - 1).
// Returns the length the whole text needs.
size_t str_append(char* buf, size_t cap, const char* src);
// Puts src in front of the text in buf, moving the text up and cutting its
// end to fit cap. src must not point into buf. Returns the length the whole
// text needs.
size_t str_prepend(char* buf, size_t cap, const char* src);
// Copies count bytes, overlap-safe; a null src fills dest with zeros.
void str_move(void* dest, const void* src, size_t count);
// Overwrites the string's bytes with zeros (not optimised away).
void str_wipe(char* s);

// Heap copies of at most max units, freed by the caller with free(); null for
// a null input or when the heap is exhausted.
char* str_heap_dup(const char* s, size_t max = SIZE_MAX);
char16_t* wstr_heap_dup(const char16_t* s, size_t max = SIZE_MAX);

// --- Search and comparison ---------------------------------------------------
//
// Comparisons decode both texts and compare code points; they return -1, 0 or
// 1. Two malformed units at the same place compare by their raw values, so
// different bytes never compare equal.

// First position whose code point is ch, or null.
const char* str_find_char(const char* s, uint32_t ch);
const char16_t* wstr_find_char(const char16_t* s, uint32_t ch);
// First occurrence of needle in s by code points; an empty needle matches at
// the start of s. Null when absent.
const char* str_find(const char* s, const char* needle);

int str_cmp(const char* a, const char* b);
int wstr_cmp(const char16_t* a, const char16_t* b);
// Units compared with ASCII a-z folded to A-Z.
int str_icmp_ascii(const char* a, const char* b);
int wstr_icmp_ascii(const char16_t* a, const char16_t* b);
// As the ASCII comparison with a cut to the length of prefix: 0 when a begins
// with prefix.
int str_icmp_prefix_ascii(const char* a, const char* prefix);
int wstr_icmp_prefix_ascii(const char16_t* a, const char16_t* prefix);
// Code points compared after simple case folding.
int str_icmp_unicode(const char* a, const char* b);
int wstr_icmp_unicode(const char16_t* a, const char16_t* b);

// Matches text against a pattern in which "?" stands for any one character
// and "*" for any run of characters; letters match ASCII case-insensitively.
bool str_wildcard_match(const char* pattern, const char* text);

// The value of the first "name=value" entry of a null-terminated environment
// array whose name equals name under the Unicode case-insensitive comparison,
// or null. A leading "=" belongs to the entry's name ("=C:=C:\dir").
const char* str_env_lookup(const char* const* env, const char* name);
const char16_t* wstr_env_lookup(const char16_t* const* env, const char16_t* name);

// --- Conversions ---------------------------------------------------------------
//
// Buffer conversions read at most max units of s, write whole characters
// only, never write past cap and terminate out whenever out is non-null and
// cap > 0. They return the full length the converted text needs (without the
// terminator); out may be null with cap 0 to measure.
size_t utf16_to_utf8(char* out, size_t cap, const char16_t* s, size_t max = SIZE_MAX);
size_t utf8_to_utf16(char16_t* out, size_t cap, const char* s, size_t max = SIZE_MAX);

char* mp_dup(malloc_i* mp, const char* s, size_t max = SIZE_MAX);
char16_t* mp_wdup(malloc_i* mp, const char16_t* s, size_t max = SIZE_MAX);
char* mp_wide_to_narrow(malloc_i* mp, const char16_t* s, size_t max = SIZE_MAX);
char16_t* mp_narrow_to_wide(malloc_i* mp, const char* s, size_t max = SIZE_MAX);

// Converts a null-terminated string array into one allocation: the
// null-terminated pointer array, then the strings. A null array converts to
// an empty one.
char** mp_array_to_narrow(malloc_i* mp, const char16_t* const* array);
char16_t** mp_array_to_wide(malloc_i* mp, const char* const* array);

// Splits at most max bytes of a command-line text into arguments, in one
// allocation (pointer array, then the strings). Space, tab, line feed and
// carriage return separate arguments outside double quotes; a double quote
// toggles quoting, is removed and starts an argument (so "" is an empty
// argument); a backslash takes the next character literally and is removed
// (one at the very end is dropped). A non-null first becomes argument 0.
// *argc (when argc is non-null) receives the count without the terminating
// null, 0 on failure.
char** mp_split_args(malloc_i* mp, const char* text, size_t max, const char* first, int* argc);

// --- Binary to text and back ----------------------------------------------------

// Decodes Base64 (standard alphabet) into out. Characters outside the
// alphabet, such as line breaks, are skipped; "=" and the end of the text
// close the current group of four, keeping its whole bytes. Writes at most
// capacity bytes and returns the number written.
size_t base64_decode(const char* text, void* out, size_t capacity);
// Decodes into an allocation of the decoded length plus 3 bytes; *out_len
// (when non-null) receives the decoded length.
void* mp_base64_decode(malloc_i* mp, const char* text, size_t* out_len);
// Lowercase hexadecimal text, two digits per byte.
char* mp_hex_encode(malloc_i* mp, const void* bytes, size_t len);
