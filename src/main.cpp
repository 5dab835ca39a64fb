/*
 * Hands the process arguments to main_entry and exits with its result.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return orvex::app::main_entry(argc, argv); }
