// Zero-padding of the first number in a file name. Pure: works on buffers
// only, so that it can be checked from tables without a host or a disk.
#pragma once

// Longest name the file system takes, terminator excluded.
constexpr int kMaxNameLength = 259;

// A name's number is its first unbroken run of ASCII digits, looked for
// before its type: the part after the last dot, when that dot is neither the
// first nor the last character. A type made of digits alone is searched too,
// so "log.1" has the number 1 and "intro.mp3" none; the type before such a
// type is passed over unless it is all digits too, so "movie.mp4.001" has
// the number 001.

// Number of digits in the first number of name, 0 if it has none. Leading
// zeros count: they take room in the name.
int FirstNumberLength(const char *name);

// Writes into destination (kMaxNameLength + 1 bytes) the source name with
// its first number rewritten to at least width digits: the run without
// its leading zeros (one digit is always kept), zeros added on the left.
// The run is treated as text, so a number of any length keeps its value.
// A negative width counts as 0. Returns false, with destination holding an
// empty string, when the result would not fit kMaxNameLength characters or
// the source itself is longer than that; the caller must then leave the
// entry alone.
bool PadFirstNumber(char *destination, const char *source, int width);
