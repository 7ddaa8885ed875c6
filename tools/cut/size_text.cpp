#include "tools/cut/size_text.hpp"

static const unsigned long long kLargestSize = 0xFFFFFFFFull;

// The set the host's atoi skips before a number, so that a plain number
// padded with any of these still counts as plain.
static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
static char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

static const char *SkipSpaces(const char *p) {
  while (IsSpace(*p)) ++p;
  return p;
}

static const char *SkipDigits(const char *p) {
  while (IsDigit(*p)) ++p;
  return p;
}

// K, M or G in either case, optionally followed by B or iB. Returns the
// unit and moves *p past the suffix, or returns 0.
static DWORD ReadUnit(const char **p) {
  const char *s = *p;
  DWORD unit;
  switch (Upper(*s)) {
    case 'K': unit = 1ul << 10; break;
    case 'M': unit = 1ul << 20; break;
    case 'G': unit = 1ul << 30; break;
    default: return 0;
  }
  ++s;
  if (Upper(s[0]) == 'I' && Upper(s[1]) == 'B')
    s += 2;
  else if (Upper(s[0]) == 'B')
    ++s;
  *p = s;
  return unit;
}

// floor((whole + 0.fraction) * unit), or 0 past 32 bits. The fraction is
// taken from its last digit up, each step a floor of a tenth, which is exact
// however many digits the user typed and keeps every step below the unit.
static DWORD Scale(const char *whole, const char *whole_end,
                   const char *fraction, const char *fraction_end, DWORD unit) {
  unsigned long long value = 0;
  for (const char *p = whole; p < whole_end; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kLargestSize) return 0;
  }
  unsigned long long part = 0;
  for (const char *p = fraction_end; p > fraction;) {
    --p;
    part = (static_cast<unsigned long long>(unit) * (*p - '0') + part) / 10;
  }
  value = value * unit + part;
  return value > kLargestSize ? 0 : static_cast<DWORD>(value);
}

SizeTextKind ParseVolumeSize(const char *text, DWORD *bytes) {
  *bytes = 0;
  const char *p = SkipSpaces(text);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!IsDigit(*p)) return kSizeNone;
  const char *whole = p;
  p = SkipDigits(p);
  const char *whole_end = p;
  const char *fraction = p;
  bool has_fraction = *p == '.' || *p == ',';
  if (has_fraction) {
    fraction = ++p;
    p = SkipDigits(p);
    if (p == fraction) return kSizeNone;
  }
  const char *fraction_end = p;

  p = SkipSpaces(p);
  if (*p == '\0') return has_fraction ? kSizeNone : kSizePlain;
  DWORD unit = ReadUnit(&p);
  if (unit == 0 || *SkipSpaces(p) != '\0') return kSizeNone;
  if (!negative) *bytes = Scale(whole, whole_end, fraction, fraction_end, unit);
  return kSizeScaled;
}
