// The stub's argument vector: its own full path first, then the arguments it
// was started with, split by the system's rules.
#pragma once

// The text after the program name in a raw command line: the name ends at
// the closing quote when it starts with one, else at the first space or tab;
// the blanks after it are skipped.
const char16_t* skip_program_name(const char16_t* command_line);
