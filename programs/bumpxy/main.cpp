/*
 * Runs the bumpxy effect, handing run_effect the command line unchanged.
 */
#include "programs/bumpxy/bumpxy.h"

int main(int argc, char** argv) { run_effect(bumpxy::program, argc, argv); }
