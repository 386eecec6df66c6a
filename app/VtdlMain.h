// The program's start-up, shared by the executables and the tests.
#pragma once

namespace vtdl {

// Runs the program on the command line; returns the process's exit code
// (-1 for a refused launch URL).
int run_main(int argc, char** argv);

}  // namespace vtdl
