/*
 * Hands the bumpdiag program to run_effect; main does nothing else.
 */
#include "programs/bumpdiag/bumpdiag.h"

int main() { run_effect(bumpdiag::program); }
