// zendril-cli: the catalogue from the command line.
#include "zendril_cli/commands.h"

int main(int argc, char** argv) { return ZendrilCliMain(argc, argv, nullptr); }
