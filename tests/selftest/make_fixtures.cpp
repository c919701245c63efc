// Writes the self-test's fixture folder, for running the self-test by hand.
#include <cstdio>
#include <exception>

#include "support/selftest_fixtures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_selftest_fixtures FOLDER\n");
        return 2;
    }
    try {
        k58::test::makeSelfTestFolder(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
