#pragma once

// The console of the console switch: the standard output and error streams
// (and the standard input stream) go to a console the program can write
// its command-line output to.
//
// On Windows a GUI program has none: a console window is allocated and the
// three streams are reopened on it. Elsewhere the program already runs with
// the streams of the terminal (or of whatever started it), and they stay.
// Answers false when no console could be had; the streams are then those
// the program started with.
bool VantixOpenConsole();
