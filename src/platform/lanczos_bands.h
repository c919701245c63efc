#pragma once
// resampleLanczos of a picture that is never held whole: handed over a band of rows at a time.
#include <memory>

#include "platform/image.h"

namespace k58 {

// resampleLanczos of a picture of extent `source` handed over a band of rows at a time, each
// row once and in any order: once every row is in, finished() holds the same values as
// resampleLanczos of the whole picture (the picture itself where `out` is its extent). Holds
// the rows filtered across (the output's width by the source's height), never the picture.
// With `inOrder` (the rows come top to bottom, from one thread) each output row is made as
// soon as its source rows are in, and only the rows filtered across that a later output row
// still reads are held; finished() is then empty unless every row came. With `finiteRows`
// (the rows hold no NaN or infinity, as an integer decode's cannot) the rows of weight 0 for
// every output are skipped in the sums down: the same values for such rows, in fewer sums.
class LanczosBands {
public:
    LanczosBands(Extent source, Extent out, bool inOrder = false, bool finiteRows = false);
    ~LanczosBands();
    LanczosBands(const LanczosBands&) = delete;
    LanczosBands& operator=(const LanczosBands&) = delete;
    // Rows y0 … y0 + rows.height() − 1 of the picture.
    void add(const Image& rows, int y0);
    Image finished() const;

private:
    void addNext(const Image& rows);
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace k58
