// String arrays converted between UTF-16 and UTF-8 in one allocation: the
// null-terminated pointer array first, the strings behind it.
#include "base/str.h"

namespace {

// The overloads pick the conversion direction from the output unit type, so one template serves
// both arrays.
size_t convert(char* out, size_t cap, const char16_t* s) { return utf16_to_utf8(out, cap, s); }
size_t convert(char16_t* out, size_t cap, const char* s) { return utf8_to_utf16(out, cap, s); }

template <class Out, class In>
Out** convert_array(malloc_i* mp, const In* const* array) {
  size_t count = 0, units = 0;
  for (; array && array[count]; ++count) {
    // A measuring call (null output, cap 0) gives each converted length; +1 adds its terminator,
    // and overflow is checked before summing.
    const size_t len = convert(static_cast<Out*>(nullptr), 0, array[count]) + 1;
    if (len > SIZE_MAX / sizeof(Out) - units) return nullptr;
    units += len;
  }
  const size_t pointer_bytes = (count + 1) * sizeof(Out*);
  if (units > (SIZE_MAX - pointer_bytes) / sizeof(Out)) return nullptr;
  auto* block = static_cast<Out**>(mp->alloc(pointer_bytes + units * sizeof(Out)));
  if (!block) return nullptr;
  // The pool returns zeroed bytes, so block[count] is already the terminating null; a null input
  // yields just that pointer.
  auto* text = reinterpret_cast<Out*>(block + count + 1);
  for (size_t i = 0; i < count; ++i) {
    block[i] = text;
    // Passing the remaining units as cap keeps each conversion inside the allocation.
    text += convert(text, units, array[i]) + 1;
    units -= size_t(text - block[i]);
  }
  return block;
}

}  // namespace

char** mp_array_to_narrow(malloc_i* mp, const char16_t* const* array) { return convert_array<char>(mp, array); }
char16_t** mp_array_to_wide(malloc_i* mp, const char* const* array) { return convert_array<char16_t>(mp, array); }
