# Shared build settings: warnings, sanitizers and the static Windows runtime.

set(SATCHEL_WARNINGS -Wall -Wextra -Werror -Wshadow -Wno-missing-field-initializers)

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
