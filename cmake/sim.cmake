# Shared build rules. Every target of the project is made through these helpers so
# that warnings, floating-point flags and sanitizers stay the same everywhere.

# Floating point results must not depend on the optimiser: no fast-math, no FMA contraction.
set(SIM_COMMON_FLAGS -ffp-contract=off -fno-fast-math)
set(SIM_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter)
if(SIM_WERROR)
  list(APPEND SIM_WARNING_FLAGS -Werror)
endif()

if(SIM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(SIM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SIM_FUZZ needs clang (configure with the 'fuzz' preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

function(sim_target_defaults target)
  target_compile_options(${target} PRIVATE ${SIM_COMMON_FLAGS} ${SIM_WARNING_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/lib ${PROJECT_SOURCE_DIR})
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
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# sim_add_test_suite(<name> [DEPS <targets...>])
# One GoogleTest executable from every *_test.cpp of the calling folder and its topic folders,
# labelled <name>. Other files (fixtures such as golden configuration texts) are data.
function(sim_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  sim_target_defaults(${name}_tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} sim_test_support GTest::gtest GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}_tests
    PROPERTIES LABELS ${name}
    DISCOVERY_TIMEOUT 60)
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
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
