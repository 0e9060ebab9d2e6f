// The tool's portable main: UTF-8 arguments, the program name first.
#pragma once

int satchel_main(int argc, char** argv);
