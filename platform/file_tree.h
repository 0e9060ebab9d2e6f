// Creating directory paths and deleting entries and whole trees. Links and
// junctions met on the way are removed themselves and never followed.
#pragma once
#include <cstdint>

// Creates one directory. Errors: 0, 183 (something exists there), the
// system's (3 when the parent is missing).
uint32_t create_directory(const char* path);

// Creates a directory with its missing ancestors. 0 when the path is a
// directory afterwards; 80 when it exists as something else. A missing
// component that cannot be created ends the call with the error of creating
// the full path.
uint32_t create_directory_path(const char* path);

// Deletes the entry itself (a link, not its target; a directory must be
// empty). A read-only entry is made writable first.
uint32_t delete_entry(const char* path);

// Deletes a tree depth first, keeping at most 100 directory levels open: a
// directory below that is deleted as an entry, which fails unless it is
// empty. Entries that vanish meanwhile count as deleted, and a path that
// does not exist is 0. The first failure stops the walk and is returned;
// the directories above it stay.
// Errors: 0, 123 (unparsable path), 14, the system's (145 for a directory
// that stayed non-empty).
uint32_t delete_tree(const char* path);

// Renames from to to on the same volume; to must not exist. Errors: the
// system's (183 or 80 when to exists), 123, 14.
uint32_t rename_entry(const char* from, const char* to);
