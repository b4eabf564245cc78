/*
 * Hands the bumpxy effect to run_effect and returns 0 afterwards.
 */
#include "programs/bumpxy/bumpxy.h"

int main() { run_effect(bumpxy::program); }
