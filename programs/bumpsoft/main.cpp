/*
 * Runs the bumpsoft effect, handing run_effect the command line unchanged.
 */
#include "programs/bumpsoft/bumpsoft.h"

int main(int argc, char** argv) { run_effect(bumpsoft::program, argc, argv); }
