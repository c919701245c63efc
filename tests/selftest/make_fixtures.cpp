// Writes the self-test's fixture folder, and with a second path its reference photo, for
// running the self-test by hand (a clip comes from k58 --make-test-clip).
#include <cstdio>
#include <exception>

#include "support/selftest_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_selftest_fixtures FOLDER [REFERENCE.jpg]\n");
        return 2;
    }
    try {
        k58::test::makeSelfTestFolder(argv[1]);
        if (argc == 3) k58::test::writeSelfTestReference(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
