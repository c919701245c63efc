#include <cstdio>

int main(int argc, char** argv) {
    std::printf("K-58 Vela 0.1: a photo editor.\n"
                "This build holds the edit recipe and its colour maths; the command line\n"
                "and the window come next.\n");
    return 0;
}
