# Plays one scenario in the web build (under node) and in the desktop build, and passes when
# the web run passes and prints what the desktop's prints, to the byte (its summary line "N
# passed, N failed", and random play's line of steps, frames and coins, with the rest), with
# the same exit code. Both runs are shown when they differ.
#   cmake -DWEB=node|haulage.js -DNATIVE=haulage -DSCENARIO=FILE -P same_as_native.cmake
# (WEB's words are separated by |, so that the list passes through add_test whole.)
string(REPLACE "|" ";" web "${WEB}")
if(NOT EXISTS "${NATIVE}")
  message(FATAL_ERROR "no desktop build to compare with at ${NATIVE}: build the debug preset first "
                      "(cmake --build --preset debug), or configure with -DHAULAGE_NATIVE_RUNNER=PATH")
endif()

function(play name)
  execute_process(COMMAND ${ARGN} --headless --script ${SCENARIO}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  set(${name}_out "${out}" PARENT_SCOPE)
  set(${name}_err "${err}" PARENT_SCOPE)
  set(${name}_code "${code}" PARENT_SCOPE)
endfunction()

play(web ${web})
play(native ${NATIVE})
if(NOT web_code STREQUAL "0" OR NOT web_code STREQUAL native_code OR NOT web_out STREQUAL native_out
   OR NOT web_err STREQUAL native_err)
  message(FATAL_ERROR "the web build's run differs from the desktop's, or failed\n"
                      "-- web (exit ${web_code}):\n${web_out}${web_err}\n"
                      "-- desktop (exit ${native_code}):\n${native_out}${native_err}")
endif()
message("${web_out}")
