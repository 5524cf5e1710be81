# Shared build rules. Every target of the project is made through these helpers so
# that warnings, floating-point flags and sanitizers stay the same everywhere.

include(CheckLinkerFlag)

# Floating point results must not depend on the optimiser: no fast-math, no FMA contraction.
set(SIM_COMMON_FLAGS -ffp-contract=off -fno-fast-math)
set(SIM_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)

set(SIM_IS_CLANG OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(SIM_IS_CLANG ON)
  # g++ has sized deallocation on by default; the allocator's sized operator delete needs it.
  list(APPEND SIM_COMMON_FLAGS $<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()

# The sanitizer build is also the fuzzing build when the compiler is clang: the libraries and
# the fuzz targets are compiled once with libFuzzer's coverage hooks (fuzzer-no-link), the test
# executables link those same libraries with the sanitizer runtimes only (the hooks stay unused
# there), and the fuzz targets link them with libFuzzer's driver. Test sources need no hooks.
set(SIM_FUZZ_COVERAGE_FLAGS)
if(SIM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  if(SIM_IS_CLANG)
    set(SIM_FUZZ ON)
    set(SIM_FUZZ_COVERAGE_FLAGS -fsanitize=fuzzer-no-link)
  endif()
elseif(SIM_FUZZ)
  if(NOT SIM_IS_CLANG)
    message(FATAL_ERROR "SIM_FUZZ needs clang (configure with the 'fuzz' or 'asan' preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# In the sanitizer build the test sources are compiled without optimisation: the sanitizers
# check them just as well (better: nothing is optimised away), clang's warnings do not depend
# on the optimiser, and it more than halves their compile time. The libraries under test keep
# the build's own level.
set(SIM_TEST_COMPILE_FLAGS)
if(SIM_SANITIZE AND SIM_IS_CLANG)
  set(SIM_TEST_COMPILE_FLAGS -O0)
endif()

# lld links the large debug executables several times faster than the default linker.
if(SIM_LLD)
  check_linker_flag(CXX -fuse-ld=lld SIM_HAVE_LLD)
  if(SIM_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

function(sim_target_defaults target)
  target_compile_options(${target} PRIVATE ${SIM_COMMON_FLAGS} ${SIM_WARNING_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR})
endfunction()

# Standard headers most sources of a library use, compiled once per target when SIM_PCH is on.
# Only system headers go here, so that a change in our own headers never rebuilds them.
set(SIM_PCH_HEADERS <algorithm> <atomic> <cstddef> <cstdint> <cstdio> <cstring> <memory> <mutex>
    <string> <utility> <vector>)

function(sim_precompile target)
  if(SIM_PCH)
    target_precompile_headers(${target} PRIVATE ${SIM_PCH_HEADERS} ${ARGN})
    if(SIM_IS_CLANG)
      # Without time stamps in it, a header rebuilt from the same text is found in the cache.
      target_compile_options(${target} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
  endif()
endfunction()

# sim_add_library(<name> DIR <folder> [DEPS <targets...>])
# One static library from every .cpp in <folder> and its topic folders.
function(sim_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT srcs)
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  sim_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${SIM_FUZZ_COVERAGE_FLAGS})
  sim_precompile(${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# sim_add_test_suite(<name> [DEPS <targets...>])
# One GoogleTest executable from every *_test.cpp of the calling folder and its topic folders,
# labelled <name>. Other files (fixtures such as golden configuration texts) are data.
#
# CTest runs the executable in SIM_TEST_SHARDS shards (GoogleTest's own sharding: every test
# runs exactly once, in one of the shards), named <name>_tests/<i>. A process per test would
# pay the sanitizers' start and leak check (a few tenths of a second) hundreds of times over;
# each shard still ends with its own leak check, and a failure prints the failing test's name
# and output. With SIM_CTEST_PER_TEST=ON every test becomes its own CTest test instead
# (listed when CTest runs, so a build never runs a program), for `ctest -R <test>`.
function(sim_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  sim_target_defaults(${name}_tests)
  target_compile_options(${name}_tests PRIVATE ${SIM_TEST_COMPILE_FLAGS})
  sim_precompile(${name}_tests <gtest/gtest.h>)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} sim_test_support GTest::gtest GTest::gmock Threads::Threads)
  if(SIM_CTEST_PER_TEST)
    gtest_discover_tests(${name}_tests
      PROPERTIES LABELS ${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  foreach(shard RANGE 1 ${SIM_TEST_SHARDS})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${name}_tests/${shard} COMMAND ${name}_tests --gtest_color=no)
    set_tests_properties(${name}_tests/${shard} PROPERTIES
      LABELS ${name}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${SIM_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# sim_add_benchmark(<name> [DEPS <targets...>])
# One Google Benchmark program from every *.cpp of the calling folder.
function(sim_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_bench ${srcs})
  sim_target_defaults(${name}_bench)
  target_link_libraries(${name}_bench PRIVATE ${ARG_DEPS} benchmark::benchmark_main Threads::Threads)
endfunction()

# sim_add_fuzz_target(<source.cpp> [DEPS <targets...>])
# One libFuzzer program named after the source file (without extension).
function(sim_add_fuzz_target src)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  sim_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${SIM_FUZZ_COVERAGE_FLAGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
