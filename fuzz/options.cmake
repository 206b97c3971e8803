# Included before src/ when VESTRAK_BUILD_FUZZ is on: every target of the
# build, the core included, gets libFuzzer's coverage instrumentation and
# AddressSanitizer with UndefinedBehaviorSanitizer. libFuzzer comes with
# clang (Debian: clang and libclang-rt-14-dev), so this build needs clang.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VESTRAK_BUILD_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)

# For measuring what a corpus reaches: source-based coverage on top.
option(VESTRAK_FUZZ_COVERAGE "Instrument the fuzz build for llvm-cov" OFF)
if(VESTRAK_FUZZ_COVERAGE)
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
endif()
