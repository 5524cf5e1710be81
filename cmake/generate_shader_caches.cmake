# Runs the program with -generateshaders in RUN_DIR (headless: the generate run needs no
# display) and leaves the three shader caches in RUN_DIR/bin. The run is skipped when the hash
# of INPUTS (the shader sources, the shader tables and the compiler) matches the one of the last
# run and its caches are there: the program relinks on any change of the tree, the caches only
# change with those files. Compiling every shader takes minutes under the sanitizers.
#
# cmake -DPROGRAM=... -DRUN_DIR=... -DINPUTS="a|b|..." -P generate_shader_caches.cmake
string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(caches PSShaders_Def.shdc VSShaders_Def.shdc PPShaders_Def.shdc)
set(hashes "")
foreach(input ${INPUTS})
  file(SHA256 ${input} hash)
  string(APPEND hashes "${hash} ${input}\n")
endforeach()
string(SHA256 digest "${hashes}")
set(stamp ${RUN_DIR}/inputs.sha256)
set(present TRUE)
foreach(cache ${caches})
  if(NOT EXISTS ${RUN_DIR}/bin/${cache})
    set(present FALSE)
  endif()
endforeach()
if(present AND EXISTS ${stamp})
  file(READ ${stamp} last)
  if(last STREQUAL digest)
    return()
  endif()
endif()
# A fresh run writes every cache from scratch (a replayed cache whose records no longer match
# the tables would be emptied, not rewritten).
file(REMOVE_RECURSE ${RUN_DIR}/bin ${RUN_DIR}/profiles ${RUN_DIR}/home)
file(REMOVE ${stamp})
file(MAKE_DIRECTORY ${RUN_DIR})
message(STATUS "Compiling every shader into the shader caches (${RUN_DIR}/bin)")
# Under the sanitizers the run spends a third of its time recycling the allocator's quarantine
# (the shader compiler allocates and frees millions of small blocks): it runs without one. That
# only lets a use after free of this run go unseen; the renderer's tests compile shaders through
# the same compiler under the full checks (the pixel shaders of the technique that has no cache
# here, and every request that a cache written from other sources cannot answer; the others they
# take from these caches). Other builds ignore the setting.
# The run's home and XDG folders are its own: at start-up the program enters itself in the key
# store of the user's configuration folder as the program that opens banks, and a build must
# leave the user's registration as it found it.
set(home ${RUN_DIR}/home)
file(MAKE_DIRECTORY ${home})
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          "HOME=${home}" "XDG_CONFIG_HOME=${home}/.config" "XDG_DATA_HOME=${home}/.local/share"
          "ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
          ${PROGRAM} -generateshaders -profiles=${RUN_DIR}/profiles
  WORKING_DIRECTORY ${RUN_DIR}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
set(report "")
if(EXISTS ${RUN_DIR}/profiles/Vexa2Exp.RPT)
  file(READ ${RUN_DIR}/profiles/Vexa2Exp.RPT report)
endif()
if(NOT code EQUAL 0 OR report MATCHES "ErrorMessage|Error compiling|Cannot create")
  message(FATAL_ERROR "The generate run failed (${code}):\n${output}\n${report}")
endif()
foreach(cache ${caches})
  if(NOT EXISTS ${RUN_DIR}/bin/${cache})
    message(FATAL_ERROR "The generate run wrote no ${cache}:\n${output}\n${report}")
  endif()
endforeach()
file(WRITE ${stamp} "${digest}")
