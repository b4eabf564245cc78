/*
 * Hands the command line to bumpshot_main and exits with its result.
 */
#include "tools/bumpshot/bumpshot.h"

int main(int argc, char** argv) { return bumpshot_main(argc, argv); }
