# Shared build settings: warnings, sanitizers and the static Windows runtime.

set(SATCHEL_WARNINGS -Wall -Wextra -Werror -Wshadow -Wno-missing-field-initializers)
# -Wrestrict: GCC 12 reports false overlaps inside std::string at -O2 and up
# (clang, which builds the fuzzers, has no such warning).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND SATCHEL_WARNINGS -Wno-restrict)
endif()

function(satchel_target_settings target)
  target_compile_options(${target} PRIVATE ${SATCHEL_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# A library made of every source in the folder plus the platform backend
# folder beside it (win32/ or posix/).
function(satchel_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  file(GLOB backend CONFIGURE_DEPENDS ${dir}/${SATCHEL_PLATFORM}/*.cpp)
  add_library(${name} STATIC ${srcs} ${backend})
  satchel_target_settings(${name})
endfunction()

if(SATCHEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SATCHEL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SATCHEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(WIN32)
  add_compile_definitions(UNICODE _UNICODE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Programs with a wide entry point (wmain) on Windows.
function(satchel_wide_entry target)
  if(WIN32)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# satchel_stub_program(<target> [extra .rc ...]): the Windows stub program,
# its entry, its own resources (manifest, icon, version) and, for tests,
# further resource scripts holding OPTION and FILE resources.
set(SATCHEL_STUB_ICON_DIR ${CMAKE_BINARY_DIR}/stub)
function(satchel_stub_program target)
  add_executable(${target} WIN32 ${CMAKE_SOURCE_DIR}/stub/win32/entry.cpp
                 ${CMAKE_SOURCE_DIR}/stub/win32/stub.rc ${ARGN})
  satchel_target_settings(${target})
  satchel_wide_entry(${target})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/stub/win32 ${SATCHEL_STUB_ICON_DIR})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/stub/win32/stub.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/stub/win32/stub.manifest;${SATCHEL_STUB_ICON_DIR}/satchel.ico")
  add_dependencies(${target} satchel_stub_icon)
  target_link_libraries(${target} PRIVATE satchel_stub_core)
  # No symbol table: the payload region starts right after the section data.
  target_link_options(${target} PRIVATE -s)
endfunction()
