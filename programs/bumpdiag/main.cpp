/*
 * Runs the bumpdiag effect, handing run_effect the command line unchanged.
 */
#include "programs/bumpdiag/bumpdiag.h"

int main(int argc, char** argv) { run_effect(bumpdiag::program, argc, argv); }
