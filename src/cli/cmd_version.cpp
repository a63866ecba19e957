/*
 * Prints the program's version from the ORVEX_VERSION macro, after rejecting any positional
 * argument, and answers --help with a usage text instead.
 */
#include "cli/cli_common.h"
#include "cli/commands.h"

#include <iostream>

namespace orvex::cli {

int cmd_version(const std::vector<std::string>& args, const settings::Paths&) {
    Args parsed(args, {}, {});
    if (parsed.help()) {
        std::cout << "Usage: orvex-cli version\n\nPrints the version of ORVEX.\n";
        return 0;
    }
    parsed.expect_positionals(0, 0);
    std::cout << "orvex " << ORVEX_VERSION << "\n";
    return 0;
}

} // namespace orvex::cli
