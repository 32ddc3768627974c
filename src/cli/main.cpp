/*
 * Entry point: passes argc and argv to run_program and returns its status.
 */
#include "cli/program.h"

int main(int argc, char** argv) { return qm::cli::run_program(argc, argv); }
