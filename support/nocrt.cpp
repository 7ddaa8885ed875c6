// What the compiler emits calls to on its own (record copies, zero fills),
// supplied here because the DLLs link no run-time library. Built with
// -ffreestanding so that these loops are not turned back into calls to
// themselves.
#include <stddef.h>

extern "C" {

void *memset(void *dst, int value, size_t count) {
  unsigned char *d = static_cast<unsigned char *>(dst);
  while (count--) *d++ = static_cast<unsigned char>(value);
  return dst;
}

void *memcpy(void *dst, const void *src, size_t count) {
  unsigned char *d = static_cast<unsigned char *>(dst);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  while (count--) *d++ = *s++;
  return dst;
}

void *memmove(void *dst, const void *src, size_t count) {
  unsigned char *d = static_cast<unsigned char *>(dst);
  const unsigned char *s = static_cast<const unsigned char *>(src);
  if (d < s) {
    while (count--) *d++ = *s++;
  } else {
    d += count;
    s += count;
    while (count--) *--d = *--s;
  }
  return dst;
}

int memcmp(const void *a, const void *b, size_t count) {
  const unsigned char *x = static_cast<const unsigned char *>(a);
  const unsigned char *y = static_cast<const unsigned char *>(b);
  for (; count; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

}  // extern "C"
