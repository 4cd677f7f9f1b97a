# Every library of the fuzz build carries libFuzzer's coverage hooks and the
# address and undefined-behaviour sanitizers; a sanitizer report ends the run.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "The fuzz build needs clang (CC=clang-14 CXX=clang++-14)")
endif()
set(NB_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-fsanitize=fuzzer-no-link ${NB_SANITIZE} -fno-omit-frame-pointer -g)
add_link_options(${NB_SANITIZE})
