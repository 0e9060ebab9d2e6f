# The LZMA SDK's C coder (decoder, encoder, match finder) as a small static
# library. Debian's lzma-dev installs the sources beside xz's own headers, so
# the few files are copied into the build tree instead of putting that folder
# on an include path.
if(NOT TARGET lzma_sdk)
  set(LZMA_SDK_SOURCE_DIR /usr/include/lzma CACHE PATH "Where the LZMA SDK C sources are")
  set(lzma_sdk_dir ${CMAKE_BINARY_DIR}/lzma_sdk)
  set(lzma_sdk_files LzmaDec.c LzmaDec.h LzmaEnc.c LzmaEnc.h LzFind.c LzFind.h LzHash.h Types.h)
  foreach(f ${lzma_sdk_files})
    if(NOT EXISTS ${LZMA_SDK_SOURCE_DIR}/${f})
      message(FATAL_ERROR "LZMA SDK file ${LZMA_SDK_SOURCE_DIR}/${f} is missing (package lzma-dev)")
    endif()
    configure_file(${LZMA_SDK_SOURCE_DIR}/${f} ${lzma_sdk_dir}/lzma_sdk/${f} COPYONLY)
  endforeach()
  add_library(lzma_sdk STATIC ${lzma_sdk_dir}/lzma_sdk/LzmaDec.c ${lzma_sdk_dir}/lzma_sdk/LzmaEnc.c
              ${lzma_sdk_dir}/lzma_sdk/LzFind.c)
  # Third-party code: built as it comes, single-threaded encoder, no -Werror.
  target_compile_definitions(lzma_sdk PUBLIC _7ZIP_ST)
  target_compile_options(lzma_sdk PRIVATE -w)
  target_include_directories(lzma_sdk PUBLIC ${lzma_sdk_dir})
  set_target_properties(lzma_sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
endif()
