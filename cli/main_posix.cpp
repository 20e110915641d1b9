// veil: the command-line tool. All of its work is in veil_cli.
#include "cli/veil_cli.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return veil::cli::run(std::vector<std::string>(argv + 1, argv + argc));
}
