#include "cli/async_main.h"

int main(int argc, char** argv) { return qm::cli::run_runtime(argc, argv); }
