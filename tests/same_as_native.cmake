# Plays one scenario in the web build (under node) and in the desktop build, and passes when
# the web run passes and ends as the desktop's does: the same exit code and the same summary
# line ("N passed, N failed"). Both outputs are printed when they differ.
#   cmake -DWEB=node|FLAGS|haulage.js -DNATIVE=haulage -DSCENARIO=FILE -P same_as_native.cmake
# (WEB's words are separated by |, so that the list passes through add_test whole.)
string(REPLACE "|" ";" web "${WEB}")
if(NOT EXISTS "${NATIVE}")
  message(FATAL_ERROR "no desktop build to compare with at ${NATIVE}: build the debug preset first "
                      "(cmake --build --preset debug), or configure with -DHAULAGE_NATIVE_RUNNER=PATH")
endif()

function(play name)
  execute_process(COMMAND ${ARGN} --headless --script ${SCENARIO}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  # The summary is the last line of the output.
  string(STRIP "${out}" stripped)
  string(REGEX REPLACE ".*\n" "" summary "${stripped}")
  set(${name}_out "${out}${err}" PARENT_SCOPE)
  set(${name}_code "${code}" PARENT_SCOPE)
  set(${name}_summary "${summary}" PARENT_SCOPE)
endfunction()

play(web ${web})
play(native ${NATIVE})
if(NOT web_code STREQUAL "0" OR NOT web_code STREQUAL native_code OR NOT web_summary STREQUAL native_summary)
  message(FATAL_ERROR "the web build's run differs from the desktop's\n"
                      "-- web (exit ${web_code}):\n${web_out}\n-- desktop (exit ${native_code}):\n${native_out}")
endif()
message("${web_out}")
