#pragma once
// Photo URLs: a file URL, and for a virtual copy the fragment "copy-N".
class QUrl;

namespace k58 {

// The URL without its fragment: the file a virtual copy is a copy of.
QUrl fileOnly(const QUrl& url);

// N of a fragment "copy-N"; 0 without a fragment, for another fragment or when what
// follows "copy-" is not a decimal number.
long long copyNumber(const QUrl& url);

}  // namespace k58
