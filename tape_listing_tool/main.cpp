// Keldorin, the tape listing tool: "KELDORIN [path] [options]".
#include "tape_listing_tool/driver.h"

int main(int argc, char** argv) { return keldorin::KeldorinMain(argc, argv); }
