// veil: the command-line tool. All of its work is in veil_cli.
#include "cli/veil_cli.h"

#include <csignal>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A reader that went away (`veil show big.jpg | head -c1`) is a failed write,
    // reported on one line with status 2, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return veil::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
