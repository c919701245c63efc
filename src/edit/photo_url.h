#pragma once
// Photo URLs. A photo is addressed by its file URL (QUrl::fromLocalFile, which writes a '#'
// of a file name into the path as %23, so it is never taken for a fragment); virtual copy N
// of it is the same URL with the fragment "copy-N". The photo itself carries no fragment and
// is copy 0. None of these touch the file system.
class QUrl;

namespace k58 {

// The URL without its fragment, any fragment: the file a virtual copy is a copy of.
QUrl fileOnly(const QUrl& url);

// N of a fragment "copy-N", N an optional sign and decimal digits within a signed 64-bit
// integer; 0 without a fragment, for another fragment or when what follows "copy-" is not
// such a number. Only numbers of 1 or more address copies.
long long copyNumber(const QUrl& url);

// The URL of copy `n` of the photo: its fragment replaced by "copy-n", or removed for 0.
QUrl withCopy(const QUrl& url, long long n);

}  // namespace k58
