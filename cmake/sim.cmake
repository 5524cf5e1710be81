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

# Paths in the objects (debug information, __FILE__, the sanitizers' source locations) are
# relative to the source root: "lib/core/x.cpp", compilation folder ".". The compiler cache
# passes the compiler paths below the source root relative to the build folder ("../../lib/..."),
# so an object is the same whichever clone built it, and one taken from the cache names no
# other clone's folder; without the cache the compiler sees absolute paths, mapped alike.
file(RELATIVE_PATH SIM_ROOT_FROM_BUILD ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/+$" "" SIM_ROOT_FROM_BUILD "${SIM_ROOT_FROM_BUILD}")
list(APPEND SIM_COMMON_FLAGS -fdebug-prefix-map=${CMAKE_BINARY_DIR}=.
     -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(SIM_ROOT_FROM_BUILD AND NOT IS_ABSOLUTE "${SIM_ROOT_FROM_BUILD}")
  list(APPEND SIM_COMMON_FLAGS -ffile-prefix-map=${SIM_ROOT_FROM_BUILD}/=)
endif()

function(sim_target_defaults target)
  target_compile_options(${target} PRIVATE ${SIM_COMMON_FLAGS} ${SIM_WARNING_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR})
endfunction()

# Precompiled headers (SIM_PCH): the standard headers most library sources use, and for the test
# programs those and the test framework's. Each kind is compiled once, by a target of its own
# (sim_pch_library, sim_pch_test: one empty source with the flags of that kind), and every
# library or test program reuses it. Only system headers go here, so that a change in our own
# headers never rebuilds them. A source that cannot take one (other language options such as
# -fno-rtti) sets SKIP_PRECOMPILE_HEADERS.
set(SIM_PCH_HEADERS <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstring> <memory>
    <mutex> <string> <utility> <vector>)
set(SIM_PCH_TEST_HEADERS ${SIM_PCH_HEADERS} <filesystem> <fstream> <functional> <map> <thread>
    <gtest/gtest.h>)

if(SIM_PCH AND SIM_IS_CLANG)
  # CMake passes clang the precompiled header as -Xclang arguments, by absolute path: the
  # compiler cache hashes those as they stand, so the sources that use it would miss in every
  # other clone. As a driver option the cache hashes the path relative to the source root.
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include-pch <PCH_FILE>)
endif()

set(SIM_PCH_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/pch_checksum ${PROJECT_SOURCE_DIR} ${CMAKE_CXX_COMPILER}
    ${CMAKE_CXX_COMPILER_LAUNCHER})

# sim_precompile(<target> library|test): the target uses the precompiled headers of its kind.
function(sim_precompile target kind)
  if(NOT SIM_PCH)
    return()
  endif()
  set(owner sim_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Owner of the precompiled headers (cmake/sim.cmake).\n" @ONLY)
    add_library(${owner} OBJECT ${source})
    sim_target_defaults(${owner})
    if(kind STREQUAL "test")
      target_compile_options(${owner} PRIVATE ${SIM_TEST_COMPILE_FLAGS})
      target_link_libraries(${owner} PRIVATE GTest::gtest)
      target_precompile_headers(${owner} PRIVATE ${SIM_PCH_TEST_HEADERS})
    else()
      target_compile_options(${owner} PRIVATE ${SIM_FUZZ_COVERAGE_FLAGS})
      target_precompile_headers(${owner} PRIVATE ${SIM_PCH_HEADERS})
    endif()
    if(SIM_IS_CLANG)
      # Without time stamps in it, a header compiled from the same text is the same file.
      target_compile_options(${owner} PRIVATE -Xclang -fno-pch-timestamp)
    endif()
    # The precompiled header names the folder it was made in: the sources that use it are
    # hashed with the checksum of what it was made from (cmake/pch_checksum) in its place.
    set_property(TARGET ${owner} PROPERTY CXX_COMPILER_LAUNCHER ${SIM_PCH_LAUNCHER})
  endif()
  if(kind STREQUAL "test" AND NOT SIM_IS_CLANG)
    # Reused or its own, once its definitions are known (sim_relocate_path_definitions).
    set_property(TARGET ${target} PROPERTY SIM_PCH_DEFERRED ON)
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
  if(NOT SIM_IS_CLANG)
    # The compiler cache preprocesses a source to hash it: g++ then names the precompiled header
    # in its output instead of expanding it.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()
endfunction()

# Unity build: the sources of a library or test program are compiled in batches, one compile per
# batch of up to SIM_UNITY_BATCH sources of the same folder, so the headers they share are
# parsed and their inline code compiled once per batch instead of once per source. The batch
# files include the sources by their path from the source root (not CMake's UNITY_BUILD, whose
# batch files hold absolute paths: a clone in another folder would miss the compiler cache).
# Sources of one batch share a translation unit: names at namespace scope of a .cpp (anonymous
# namespaces, static functions, file-scope using-directives, macros) must not clash with those
# of the other sources of its folder. A source that cannot share one is kept alone with
#   set_source_files_properties(<file>.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# in its CMakeLists.txt before the sim_add_* call. SIM_UNITY=OFF compiles every source alone.
#
# sim_unity_sources(<target> <out-var> <sources...>): the sources to compile in place of the
# given ones (absolute paths).
function(sim_unity_sources target out)
  if(NOT SIM_UNITY OR SIM_UNITY_BATCH LESS 2)
    set(${out} ${ARGN} PARENT_SCOPE)
    return()
  endif()
  set(result)
  set(folders)
  foreach(src IN LISTS ARGN)
    get_source_file_property(alone ${src} SKIP_UNITY_BUILD_INCLUSION)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(alone OR IS_ABSOLUTE "${rel}" OR rel MATCHES "^\\.\\./")
      list(APPEND result ${src})
      continue()
    endif()
    get_filename_component(folder ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    list(APPEND folders ${key})
    list(APPEND in_${key} ${rel})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  foreach(key IN LISTS folders)
    list(SORT in_${key})
    list(LENGTH in_${key} count)
    # Batches of nearly equal size: a folder of 9 sources gives 5 + 4, not 8 + 1.
    math(EXPR batches "(${count} + ${SIM_UNITY_BATCH} - 1) / ${SIM_UNITY_BATCH}")
    math(EXPR size "(${count} + ${batches} - 1) / ${batches}")
    set(index 0)
    set(batch 0)
    while(index LESS count)
      list(SUBLIST in_${key} ${index} ${size} part)
      list(LENGTH part n)
      math(EXPR index "${index} + ${n}")
      if(n EQUAL 1)
        list(APPEND result ${PROJECT_SOURCE_DIR}/${part})
        continue()
      endif()
      set(text "// Batch of the unity build (cmake/sim.cmake); generated, do not edit.\n")
      foreach(rel IN LISTS part)
        string(APPEND text "#include \"${rel}\"\n")
      endforeach()
      set(file ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/${key}_${batch}.cpp)
      # Written only when its text changes, so a new configure rebuilds no unchanged batch.
      file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ takes an included .cpp for a header: a class there with a member of a type from
        # the .cpp's anonymous namespace would warn, though the class is the .cpp's own.
        set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
      endif()
      list(APPEND result ${file})
      math(EXPR batch "${batch} + 1")
    endwhile()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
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
  sim_unity_sources(${name} srcs ${srcs})
  add_library(${name} STATIC ${srcs})
  sim_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${SIM_FUZZ_COVERAGE_FLAGS})
  sim_precompile(${name} library)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# sim_add_test_suite(<name> [SERIAL] [DEPS <targets...>] [ENV <variables...>])
# One GoogleTest executable from every *_test.cpp of the calling folder and its topic folders,
# labelled <name>. Other files (fixtures such as golden configuration texts) are data.
#
# CTest runs the executable in SIM_TEST_SHARDS shards (GoogleTest's own sharding: every test
# runs exactly once, in one of the shards), named <name>_tests/<i>. A process per test would
# pay the sanitizers' start and leak check (a few tenths of a second) hundreds of times over;
# each shard still ends with its own leak check, and a failure prints the failing test's name
# and output. With SIM_CTEST_PER_TEST=ON every test becomes its own CTest test instead
# (listed when CTest runs, so a build never runs a program), for `ctest -R <test>`. ENV adds
# variables to the shards' environment; SERIAL runs each shard with no other test beside it;
# PROCESSORS tells CTest how many of its -j slots each shard takes (a shard that starts a client
# and its X server beside it takes more than one), so that such shards run side by side only
# where the machine has the processors for them; SHARDS replaces SIM_TEST_SHARDS for the suite.
function(sim_add_test_suite name)
  cmake_parse_arguments(ARG "SERIAL" "PROCESSORS;SHARDS" "DEPS;ENV" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  sim_unity_sources(${name}_tests srcs ${srcs})
  add_executable(${name}_tests ${srcs})
  set_property(GLOBAL APPEND PROPERTY SIM_TEST_TARGETS ${name}_tests)
  sim_target_defaults(${name}_tests)
  target_compile_options(${name}_tests PRIVATE ${SIM_TEST_COMPILE_FLAGS})
  sim_precompile(${name}_tests test)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} sim_test_support GTest::gtest GTest::gmock Threads::Threads)
  if(SIM_CTEST_PER_TEST)
    gtest_discover_tests(${name}_tests
      PROPERTIES LABELS ${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60)
    return()
  endif()
  set(env "")
  foreach(variable IN LISTS ARG_ENV)
    string(APPEND env ";${variable}")
  endforeach()
  set(shards ${SIM_TEST_SHARDS})
  if(ARG_SHARDS)
    set(shards ${ARG_SHARDS})
  endif()
  foreach(shard RANGE 1 ${shards})
    math(EXPR index "${shard} - 1")
    add_test(NAME ${name}_tests/${shard} COMMAND ${name}_tests --gtest_color=no)
    set_tests_properties(${name}_tests/${shard} PROPERTIES
      LABELS ${name}
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}${env}")
    if(ARG_SERIAL)
      set_tests_properties(${name}_tests/${shard} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if(ARG_PROCESSORS)
      set_tests_properties(${name}_tests/${shard} PROPERTIES PROCESSORS ${ARG_PROCESSORS})
    endif()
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
# One libFuzzer target named after the source file (without extension). The targets of one folder
# share one program, <folder>_fuzzers (fuzz/sim/ai: sim_ai_fuzzers): each of them statically
# links most of the libraries, so a program of their own would take a hundred megabytes each and
# as long to link. Each target is still run by its own name, build/<preset>/fuzz/<folder>/<target>,
# a symbolic link to the folder's program, which runs the target its name (argv[0]) gives. The CMake
# target of that name compiles the source (an object library: compile definitions and dependencies
# are set on it as on any target); the folder's program is built by its own name and makes the
# links each time it is linked (they are no outputs the build knows: the object library's name is
# taken for that path already).
# The source's LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize, where it has one) is renamed by
# definitions so that several sources can be linked together. Sources of one folder then share the
# program's names: what they define at namespace scope goes in an anonymous namespace, and an
# object with a constructor at namespace scope is built in every target of the folder's program
# (a function-local static is built by the target that uses it alone).
function(sim_add_fuzz_target src)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  get_filename_component(name ${src} NAME_WE)
  file(READ ${src} text)
  if(text MATCHES "LLVMFuzzer(CustomMutator|CustomCrossOver)")
    # Their mere presence changes how libFuzzer mutates every target of the program.
    message(FATAL_ERROR "${src}: a fuzz target with a custom mutator cannot share its folder's program")
  endif()
  add_library(${name} OBJECT ${src})
  sim_target_defaults(${name})
  target_compile_options(${name} PRIVATE ${SIM_FUZZ_COVERAGE_FLAGS})
  target_compile_definitions(${name} PRIVATE LLVMFuzzerTestOneInput=sim_fuzz_test_${name}
                             LLVMFuzzerInitialize=sim_fuzz_initialize_${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  get_property(targets DIRECTORY PROPERTY SIM_FUZZ_TARGETS)
  if(NOT targets)
    # The folder's program is made once its CMakeLists.txt has named all of its targets.
    cmake_language(DEFER CALL sim_add_fuzz_program)
  endif()
  set_property(DIRECTORY APPEND PROPERTY SIM_FUZZ_TARGETS ${name})
  set_property(DIRECTORY APPEND PROPERTY SIM_FUZZ_DEPS ${ARG_DEPS})
endfunction()

# The program of the calling folder's fuzz targets (sim_add_fuzz_target), its links named after the
# targets, and the source that picks the target by name: it defines libFuzzer's entry points, which
# hand on to the chosen target's. They carry no coverage hooks of their own: the coverage a target
# reports is that of its own code.
function(sim_add_fuzz_program)
  get_property(targets DIRECTORY PROPERTY SIM_FUZZ_TARGETS)
  get_property(deps DIRECTORY PROPERTY SIM_FUZZ_DEPS)
  list(REMOVE_DUPLICATES deps)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/fuzz ${CMAKE_CURRENT_SOURCE_DIR})
  string(MAKE_C_IDENTIFIER "${folder}" program)
  set(program ${program}_fuzzers)
  set(declarations "")
  set(entries "")
  foreach(name IN LISTS targets)
    string(APPEND declarations "int sim_fuzz_test_${name}(const uint8_t* data, size_t size);\n"
           "int sim_fuzz_initialize_${name}(int* argc, char*** argv) __attribute__((weak));\n")
    string(APPEND entries "    {\"${name}\", sim_fuzz_test_${name}, sim_fuzz_initialize_${name}},\n")
  endforeach()
  set(text [[
// The fuzz targets of fuzz/@folder@, one program (cmake/sim.cmake); generated, do not edit.
// It runs the target it is started as: build/<preset>/fuzz/@folder@/<target>, a link to it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
@declarations@}

namespace {

using TestOneInput = int (*)(const uint8_t* data, size_t size);
using Initialize = int (*)(int* argc, char*** argv);

struct FuzzTarget {
  const char* name;
  TestOneInput test;
  Initialize initialize;  // null where the target has no LLVMFuzzerInitialize
};

const FuzzTarget kTargets[] = {
@entries@};

TestOneInput gTest = nullptr;

}  // namespace

extern "C" __attribute__((no_sanitize("coverage"))) int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* path = (*argv)[0];
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  for (const FuzzTarget& target : kTargets) {
    if (std::strcmp(target.name, name) != 0) continue;
    gTest = target.test;
    return target.initialize ? target.initialize(argc, argv) : 0;
  }
  std::fprintf(stderr,
               "%s: no fuzz target is named \"%s\"; start this program by one of these names (its links "
               "in the same folder):\n",
               path, name);
  for (const FuzzTarget& target : kTargets) std::fprintf(stderr, "  %s\n", target.name);
  std::exit(2);
}

extern "C" __attribute__((no_sanitize("coverage"))) int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return gTest(data, size);
}
]])
  string(REPLACE "@folder@" "${folder}" text "${text}")
  string(REPLACE "@declarations@" "${declarations}" text "${text}")
  string(REPLACE "@entries@" "${entries}" text "${text}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${program}.cpp)
  # Written only when its text changes, so a new configure rebuilds nothing.
  file(GENERATE OUTPUT ${source} CONTENT "${text}")
  add_executable(${program} ${source})
  sim_target_defaults(${program})
  target_link_options(${program} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${program} PRIVATE ${targets} ${deps})
  foreach(name IN LISTS targets)
    add_custom_command(TARGET ${program} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${program} ${name}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      VERBATIM)
  endforeach()
endfunction()

# Test programs find their fixtures and helper programs through definitions such as
# CONFIG_GOLDEN_DIR="<source folder>/golden" or SIM_PROGRAM="$<TARGET_FILE:simgame>". On the
# command line those absolute paths would make every source of the program differ from one clone
# to the next for the compiler cache (and every batch of the unity build that uses one). So each
# such definition becomes the name of a variable holding the path, declared in a generated header
# given to each source of the program (-include) and defined in one small generated source: the
# sources compile alike in every clone. The macro is a `const char*` expression (std::string(X),
# fs::path(X), X as an argument), not a literal: it cannot be pasted to another literal.
function(sim_relocate_path_definitions)
  get_property(targets GLOBAL PROPERTY SIM_TEST_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    if(NOT definitions)
      set(definitions)
    endif()
    set(kept)
    set(header "// Paths of the test program's fixtures (cmake/sim.cmake); generated, do not edit.\n#pragma once\n")
    set(source "// Paths of the test program's fixtures (cmake/sim.cmake); generated, do not edit.\n")
    set(moved OFF)
    foreach(definition IN LISTS definitions)
      if(definition MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=\"(.*)\"$")
        set(macro ${CMAKE_MATCH_1})
        set(value "${CMAKE_MATCH_2}")
        string(FIND "${value}" "${PROJECT_SOURCE_DIR}" in_source)
        string(FIND "${value}" "${PROJECT_BINARY_DIR}" in_build)
        string(FIND "${value}" "$<" generated)
        if(in_source GREATER -1 OR in_build GREATER -1 OR generated GREATER -1)
          string(APPEND header "extern const char sim_path_${macro}[];\n")
          string(APPEND source "const char sim_path_${macro}[] = \"${value}\";\n")
          list(APPEND kept "${macro}=(+sim_path_${macro})")
          set(moved ON)
          continue()
        endif()
      endif()
      list(APPEND kept "${definition}")
    endforeach()
    if(moved)
      set(base ${PROJECT_BINARY_DIR}/sim_paths/${target})
      file(CONFIGURE OUTPUT ${base}.hpp CONTENT "${header}" @ONLY)
      file(GENERATE OUTPUT ${base}.cpp CONTENT "${source}")
      set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${kept}")
      get_target_property(deferred ${target} SIM_PCH_DEFERRED)
      if(deferred)
        # g++ takes a precompiled header only before anything else: the program gets one of its
        # own, the shared one's headers and then its paths.
        # Included by its path from the header CMake writes (<binary dir>/CMakeFiles/<target>.dir),
        # not its absolute one, so that the header is the same in every clone.
        set_property(TARGET ${target} PROPERTY SIM_PCH_DEFERRED OFF)
        get_target_property(binary_dir ${target} BINARY_DIR)
        file(RELATIVE_PATH paths_header ${binary_dir}/CMakeFiles/${target}.dir ${base}.hpp)
        target_precompile_headers(${target} PRIVATE ${SIM_PCH_TEST_HEADERS} "\"${paths_header}\"")
        set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${SIM_PCH_LAUNCHER})
      else()
        target_compile_options(${target} PRIVATE -include ${base}.hpp)
      endif()
      target_sources(${target} PRIVATE ${base}.cpp)
    endif()
    get_target_property(deferred ${target} SIM_PCH_DEFERRED)
    if(deferred)
      target_precompile_headers(${target} REUSE_FROM sim_pch_test)
    endif()
  endforeach()
endfunction()
