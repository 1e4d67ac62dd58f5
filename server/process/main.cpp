#include "server/process/program.hpp"

int main(int argc, char** argv) { return server::run_program(argc, argv); }
