// Splitting a command's text into arguments, in place: pure text work.
#pragma once

// Arguments are separated by spaces (a tab is an ordinary character). A
// double quote at the start of an argument quotes it up to the next double
// quote or the end of the text, and the quotes are dropped; anywhere else it
// is an ordinary character. An empty quoted argument is an empty element.
//
// With argv null the text is only read and the count returned, so that the
// vector can be sized first. Otherwise the separators and quotes in text
// become NULs and argv receives up to capacity pointers into text.
int SplitArguments(char *text, char **argv, int capacity);
