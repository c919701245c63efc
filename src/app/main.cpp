#include "app/cli.h"
#include "app/dispatch.h"
#include "app/modes.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace k58::cli;
    setArguments(std::vector<std::string>(argv, argv + argc));
    try {
        if (auto choice = chooseMode(arguments())) {
            runMode(*choice);
            std::fflush(stdout);
            std::exit(0);
        }
        runBatchIfAsked();
        return runApplication();
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
