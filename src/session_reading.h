#pragma once

// Where bst-draw's session comes from: bst-get-size's input, read by the
// program's own rule, or what bst-get-size wrote, read back.
//
// bst-get-size's output is known by its banner: saved with ">", each
// listing follows its prompt; copied from a terminal, the lines typed
// stand after the prompts too. Either is read back only where it can be
// told exactly: the session found is given to bst-get-size's own tree
// and printers again, and what they write must be the text read, line for
// line, but for white space at a line's end, which a terminal's copy
// drops. So a cut, an edit, or input and output mixed is named, not drawn.

#include <cstddef>
#include <string>
#include <string_view>

#include "tree_drawing.h"

enum class SessionKind {
  kInput,         // integers, as bst-get-size reads them
  kSavedOutput,   // bst-get-size's standard output, saved
  kTerminalCopy,  // a terminal's copy of a session: the output and the lines typed
};

struct SessionRead {
  SessionKind kind;
  // Where output cannot be told exactly: why, and the line, from 1, where
  // that shows. Empty where the session was told.
  std::string_view unclear;
  std::size_t unclearLine = 0;
};

// Reads `text` into `session` (whose values and lines asked again for are
// empty): as output where it is bst-get-size's, else as input, where each
// line passed over is one asked again for, with its line and text. From a
// saved output these have line 0 and no text, which the output does not
// hold; a terminal's copy holds both.
SessionRead readSession(std::string& text, Session& session);
