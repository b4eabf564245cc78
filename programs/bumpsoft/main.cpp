/*
 * Hands the bumpsoft program to run_effect; main does nothing else.
 */
#include "programs/bumpsoft/bumpsoft.h"

int main() { run_effect(bumpsoft::program); }
