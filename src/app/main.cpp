/*
 * Stores the arguments and gives the look registry its library, then tries the usage text, a
 * chosen mode, the refusal of a short mode and the batch in that order; the window opens only when
 * none of them ended the process.
 */
#include "app/cli.h"
#include "app/dispatch.h"
#include "app/modes.h"
#include "colour/look_registry.h"
#include "looks/look_library.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace k58::cli;
    setArguments(std::vector<std::string>(argv, argv + argc));
    // Look layers of an edit find their looks through the registry, which reads the library.
    k58::LookRegistry::shared().setLibrary({k58::LookLibrary::builtIn, k58::LookLibrary::mine});
    try {
        printUsageIfAsked();
        if (auto choice = chooseMode(arguments())) {
            runMode(*choice);
            std::fflush(stdout);
            // Ends the process here, so a finished mode never goes on to the window.
            std::exit(0);
        }
        refuseShortModeIfAny();
        runBatchIfAsked();
        return runApplication();
    } catch (const std::exception& e) {
        fail(e.what());
    }
}
