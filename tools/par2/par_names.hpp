// The names of PAR2's file description packets against the host's names.
// PAR2 programs store a name in UTF-8, in the ANSI code page (older Windows
// programs) or in UTF-16 in a name packet of its own; the host gives names
// in its OEM code page. Windows 95 converts none of them to UTF-8, so the
// UTF-8 coding is done here.
#pragma once

#include <windows.h>

// UTF-8 into UTF-16: the units written, or -1 when the bytes are no
// well-formed UTF-8 (overlong forms, surrogates, past U+10FFFF) or do not
// fit `capacity` units.
int Utf8ToUtf16(const BYTE *utf8, DWORD length, WCHAR *out, int capacity);
// UTF-16 into UTF-8: the bytes written, or -1 when a surrogate is unpaired
// or they do not fit.
int Utf16ToUtf8(const WCHAR *text, int units, BYTE *out, int capacity);

// The forms in which a packet's name can name a file of the host: decoded
// as UTF-8 and, failing or besides that, as the ANSI code page, each made
// into the OEM code page (NUL-terminated, MAX_PATH bytes). A form is empty
// when the name has no such reading, or a character of it has no OEM
// byte, or it holds a path separator ('/', '\\' or ':') or a NUL, or is
// "." or "..", or is longer than MAX_PATH - 1.
struct HostNameForms {
  char utf8[MAX_PATH];
  char ansi[MAX_PATH];
};
void HostFormsOfName(const BYTE *name, DWORD length, HostNameForms *forms);
// The OEM form of a UTF-16 name (a name packet's), empty on the same
// terms.
void HostFormOfUnicodeName(const BYTE *utf16le, DWORD chars, char out[MAX_PATH]);

// The UTF-8 of a host's name (the OEM code page, NUL-terminated), as a
// file description packet stores it: the bytes written, or -1 when the
// name has no UTF-16 reading or does not fit `capacity` bytes.
int Utf8OfHostName(const char *name, BYTE *out, int capacity);
