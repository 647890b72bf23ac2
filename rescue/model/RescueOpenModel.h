#pragma once

class RescueIOContext;
class RescueModel;

// Opens the model that path names: its directory, its main file or any of
// its side files (RescueIOContext::ResolveModelPath). The header decides
// text or binary and the version (4 to 37); a binary file's code-version
// trailer decides the integer formats; the model reads the main file and
// is relinked, which also loads the side data that the context's defer
// options ask for. Returns the new model, which the caller deletes before
// the context, or null.
//
// The context's error text ends, on null, with one of
//   "Model version number is out of range."   the path names no readable
//       file, its header has no known form, or the version lies outside
//       4 to 37. When the main file could not be taken at all, a line
//       before it says why: "No such file or directory: " and the path
//       given, "A directory without a model file of its name: " and the
//       path given, "No such file: ", "Not a regular file: ", "Cannot read
//       file: " or "Empty file: " and the main file's path ("Cannot read
//       file" followed by the system's reason in parentheses when it gave
//       one);
//   "Failed to open main model file."          the main file did not open
//       after its header was probed;
//   "Truncated or damaged main model file:" directly followed by the main
//       file's path: the main file ended, or could not be read, before its
//       last section (the readers' own messages come before it).
// A model is returned also when side files failed: their messages stay in
// the error text.
//
// Each open starts the context's id counter and current model afresh and
// clears its stream-failure state; the error text keeps growing. The open
// is one read of the context's budgets (RescueIOContext::MaxReadBytes,
// MaxUnshapedArrayBytes), which it starts afresh: the main file and every
// side file it reads, relinking included, charge to them together, and
// ReadBytes and UnshapedBytes tell what it held once it has returned. A
// later load of one object is a read of its own. The
// integer read formats are not reset: a binary file's trailer may change
// them, and a reused context carries them into the next open, so a caller
// that opens models written by other programs with one context sets them
// back (4 bytes, big-endian) between opens.
//
// A message thrown by a reader (RescueException, for example "64 bit file
// has values too large to read.") leaves this call after the main file has
// been closed, the open's id registries and the partly built model have
// been released and the context's CurrentModel has been reset.
RescueModel* RescueOpenModel(RescueIOContext& context, const char* path);
