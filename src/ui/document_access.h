// Reading the browser's live document: its address, the inner HTML of the element with a given
// id, and the inner HTML of its body, as GBK text (characters GBK cannot hold are dropped). The
// engine answers scripts asynchronously; each read waits for its answer in a nested event loop,
// up to a time-out, so that the GUI thread keeps handling events meanwhile (the browser's own
// notifications are held back until the read is over). Each failing step prints one diagnostic
// line naming the operation and the step, with a COM-style result code as "[0x%lx]".
// GUI thread only.
#pragma once

#include <cstdio>
#include <string>

class QWebEnginePage;

// Longest wait for the engine's answer to one read.
inline constexpr int DOCUMENT_SCRIPT_TIMEOUT_MS = 10000;
// Most UTF-16 units of inner HTML taken; a longer one fails (a category list is a few hundred
// thousand at most).
inline constexpr long DOCUMENT_TEXT_LIMIT = 4L * 1024 * 1024;
// Element ids are compared as GBK text of at most this many bytes: a longer wanted id never
// matches.
inline constexpr size_t ELEMENT_ID_MAX_BYTES = 63;
// Result codes the diagnostics print, as the platform's COM names them.
inline constexpr unsigned long RESULT_NO_INTERFACE = 0x80004002;   // E_NOINTERFACE
inline constexpr unsigned long RESULT_TIMEOUT = 0x800705B4;        // ERROR_TIMEOUT
inline constexpr unsigned long RESULT_OUT_OF_MEMORY = 0x8007000E;  // E_OUTOFMEMORY
inline constexpr unsigned long RESULT_FAIL = 0x80004005;           // E_FAIL

// The document's address (GBK) into `buffer`: a terminated text of at most size - 1 bytes, cut
// (never inside a character) when longer; empty when the document has none. 0 done, -1 failed.
int html_get_url(QWebEnginePage* page, char* buffer, int size);
// The inner HTML of the first element (in document order) whose id is `id` (GBK). A null or
// empty id fails at once without touching the document. 0 with the text in *text, -1 failed
// with *text untouched.
int html_get_element_contents(QWebEnginePage* page, const char* id, std::string* text);
// The inner HTML of the document's body. 0 done, -1 failed with *text untouched.
int html_get_body_contents(QWebEnginePage* page, std::string* text);

// Where the diagnostics go: standard output unless set (the offscreen harvest keeps standard
// output for its result).
void set_document_diagnostics(FILE* stream);
// Replaces the time-out (tests); 0 or less restores DOCUMENT_SCRIPT_TIMEOUT_MS.
void set_document_script_timeout(int milliseconds);
