#pragma once
// Names that come from outside (a CSV cell, a file's name, a hand-edited store, another
// program) made fit for the places the program puts them: a file name, a message, markup.
#include <cstddef>
#include <string>
#include <string_view>

namespace k58 {

// `text` made one safe path component: control characters (NUL among them) and "/" made
// "-", leading dots made "-" (no hidden, "." or ".." name), cut to at most 200 bytes on a
// character boundary, so an extension still fits after it; empty gives `fallback`.
std::string safeFileComponent(std::string_view text, std::string_view fallback);

// A name as a message shows it: its first `limit` characters, with "…" after them when it
// is longer, and each control character (a line break among them) shown as "?", so that one
// message stays one line of a readable length whatever the name holds.
std::string shownName(std::string_view name, std::size_t limit = 80);

// Text made fit for markup (XML, HTML) as element text or a double-quoted attribute value:
// "&", "<", ">" and '"' written as entities.
std::string markupEscaped(std::string_view text);

// Whether bytes are UTF-8 text: no overlong forms, surrogates or values past U+10FFFF.
bool isValidUtf8(std::string_view s);

// Bytes from outside (a Latin-1 file name, a title in a file) as UTF-8 text a record can
// hold: what is no UTF-8 becomes U+FFFD, as the name is shown; UTF-8 text stays as it is.
std::string utf8Text(std::string_view bytes);

// Bytes of text with no character set of its own (EXIF text, a CSV file): UTF-8 text as it
// is, other bytes read as Windows-1252 (Latin-1 with its printable characters at
// 0x80–0x9F; its five unassigned bytes as Latin-1), as old Windows tools and cameras wrote it.
std::string westernText(std::string_view bytes);
// The same, whatever the bytes: never taken as UTF-8.
std::string fromWindows1252(std::string_view bytes);

}  // namespace k58
