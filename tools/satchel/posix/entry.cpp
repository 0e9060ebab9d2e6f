// POSIX entry of the tool: arguments arrive as UTF-8 already.
#include "tools/satchel/satchel_main.h"

int main(int argc, char** argv) { return satchel_main(argc, argv); }
