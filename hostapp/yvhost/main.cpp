// yvhost: the host stand-in as a program (docs/host.md). yvhost --help lists the commands.
#include "commandline.h"
#include "terminal.h"

int main(int argc, char** argv) {
  yvhost::Terminal terminal;
  return yvhost::runProgram(terminal, argc, argv);
}
