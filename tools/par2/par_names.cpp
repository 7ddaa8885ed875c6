#include "tools/par2/par_names.hpp"

namespace {

bool IsContinuation(BYTE b) { return (b & 0xC0) == 0x80; }

// The bytes a sequence led by `lead` takes, and the least and greatest
// value of its second byte: the bounds keep out overlong forms (E0, F0),
// surrogates (ED) and code points past U+10FFFF (F4). 0 for a byte that
// leads no sequence.
int SequenceLength(BYTE lead, BYTE *second_low, BYTE *second_high) {
  *second_low = 0x80;
  *second_high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) {
    if (lead == 0xE0) *second_low = 0xA0;
    if (lead == 0xED) *second_high = 0x9F;
    return 3;
  }
  if (lead < 0xF5) {
    if (lead == 0xF0) *second_low = 0x90;
    if (lead == 0xF4) *second_high = 0x8F;
    return 4;
  }
  return 0;
}

// The code point of the sequence at utf8[0..left), and its length in
// *size; false when the bytes are no well-formed sequence.
bool DecodeOne(const BYTE *utf8, DWORD left, DWORD *code, int *size) {
  BYTE low, high;
  const int length = SequenceLength(utf8[0], &low, &high);
  if (length == 0 || (DWORD)length > left) return false;
  if (length == 1) {
    *code = utf8[0];
    *size = 1;
    return true;
  }
  if (utf8[1] < low || utf8[1] > high) return false;
  DWORD value = utf8[0] & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(utf8[i])) return false;
    value = (value << 6) | (utf8[i] & 0x3F);
  }
  *code = value;
  *size = length;
  return true;
}

bool IsHighSurrogate(DWORD unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(DWORD unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The bytes of a code point in UTF-8, at most 4, into out.
int EncodeOne(DWORD code, BYTE out[4]) {
  if (code < 0x80) {
    out[0] = (BYTE)code;
    return 1;
  }
  if (code < 0x800) {
    out[0] = (BYTE)(0xC0 | (code >> 6));
    out[1] = (BYTE)(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = (BYTE)(0xE0 | (code >> 12));
    out[1] = (BYTE)(0x80 | ((code >> 6) & 0x3F));
    out[2] = (BYTE)(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = (BYTE)(0xF0 | (code >> 18));
  out[1] = (BYTE)(0x80 | ((code >> 12) & 0x3F));
  out[2] = (BYTE)(0x80 | ((code >> 6) & 0x3F));
  out[3] = (BYTE)(0x80 | (code & 0x3F));
  return 4;
}

// Names that CreateFile would take as something else than a file in the
// folder: a path, a name cut short at a NUL, or the folder itself or its
// parent.
bool IsPlainName(const WCHAR *name, int units) {
  if (units == 0) return false;
  for (int i = 0; i < units; ++i)
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':' || name[i] == 0) return false;
  if (name[0] == '.' && (units == 1 || (units == 2 && name[1] == '.'))) return false;
  return true;
}

bool SameUnits(const WCHAR *a, const WCHAR *b, int units) {
  for (int i = 0; i < units; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The name in the OEM code page, or empty. A character without an OEM
// byte may be given a look-alike rather than the default character (Windows
// NT's best fit, which Windows 95 cannot be told to leave out), so the
// bytes must also read back as the very name.
void OemFormOf(const WCHAR *name, int units, char out[MAX_PATH]) {
  out[0] = 0;
  if (!IsPlainName(name, units) || units > MAX_PATH - 1) return;
  BOOL defaulted = FALSE;
  const int bytes =
      WideCharToMultiByte(CP_OEMCP, 0, name, units, out, MAX_PATH - 1, nullptr, &defaulted);
  WCHAR back[MAX_PATH];
  if (bytes <= 0 || defaulted ||
      MultiByteToWideChar(CP_OEMCP, 0, out, bytes, back, MAX_PATH) != units ||
      !SameUnits(back, name, units)) {
    out[0] = 0;
    return;
  }
  out[bytes] = 0;
}

// The UTF-16 of an ANSI name, when every byte of it stands for a character
// that gives back that byte; else -1.
int AnsiToUtf16(const BYTE *name, DWORD length, WCHAR *out, int capacity) {
  if (length == 0 || length > (DWORD)capacity) return -1;
  const int units =
      MultiByteToWideChar(CP_ACP, 0, (const char *)name, (int)length, out, capacity);
  if (units <= 0) return -1;
  char back[MAX_PATH];
  BOOL defaulted = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, out, units, back, MAX_PATH, nullptr, &defaulted);
  if (bytes != (int)length || defaulted) return -1;
  for (DWORD i = 0; i < length; ++i)
    if ((BYTE)back[i] != name[i]) return -1;
  return units;
}

}  // namespace

int Utf8ToUtf16(const BYTE *utf8, DWORD length, WCHAR *out, int capacity) {
  int units = 0;
  for (DWORD at = 0; at < length;) {
    DWORD code;
    int size;
    if (!DecodeOne(utf8 + at, length - at, &code, &size)) return -1;
    at += size;
    const int need = code >= 0x10000 ? 2 : 1;
    if (capacity - units < need) return -1;
    if (need == 2) {
      code -= 0x10000;
      out[units++] = (WCHAR)(0xD800 | (code >> 10));
      out[units++] = (WCHAR)(0xDC00 | (code & 0x3FF));
    } else {
      out[units++] = (WCHAR)code;
    }
  }
  return units;
}

int Utf16ToUtf8(const WCHAR *text, int units, BYTE *out, int capacity) {
  int bytes = 0;
  for (int i = 0; i < units; ++i) {
    DWORD code = text[i];
    if (IsLowSurrogate(code)) return -1;
    if (IsHighSurrogate(code)) {
      if (i + 1 == units || !IsLowSurrogate(text[i + 1])) return -1;
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    BYTE encoded[4];
    const int size = EncodeOne(code, encoded);
    if (capacity - bytes < size) return -1;
    for (int k = 0; k < size; ++k) out[bytes++] = encoded[k];
  }
  return bytes;
}

void HostFormsOfName(const BYTE *name, DWORD length, HostNameForms *forms) {
  WCHAR wide[MAX_PATH];
  const int from_utf8 = Utf8ToUtf16(name, length, wide, MAX_PATH);
  forms->utf8[0] = 0;
  if (from_utf8 > 0) OemFormOf(wide, from_utf8, forms->utf8);
  const int from_ansi = AnsiToUtf16(name, length, wide, MAX_PATH);
  forms->ansi[0] = 0;
  if (from_ansi > 0) OemFormOf(wide, from_ansi, forms->ansi);
}

void HostFormOfUnicodeName(const BYTE *utf16le, DWORD chars, char out[MAX_PATH]) {
  out[0] = 0;
  if (chars == 0 || chars > MAX_PATH - 1) return;
  // An unpaired surrogate has no OEM byte either: the default character
  // stands in for it, and the form is empty.
  WCHAR wide[MAX_PATH];
  for (DWORD i = 0; i < chars; ++i) wide[i] = (WCHAR)(utf16le[2 * i] | utf16le[2 * i + 1] << 8);
  OemFormOf(wide, (int)chars, out);
}

int Utf8OfHostName(const char *name, BYTE *out, int capacity) {
  const int length = lstrlenA(name);
  if (length == 0 || length > MAX_PATH - 1) return -1;
  WCHAR wide[MAX_PATH];
  const int units = MultiByteToWideChar(CP_OEMCP, 0, name, length, wide, MAX_PATH);
  return units > 0 ? Utf16ToUtf8(wide, units, out, capacity) : -1;
}
