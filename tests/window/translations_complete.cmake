# Fails when a text of the window has no German translation: lupdate reads
# the sources into a copy of the .ts file, and every text it had to add or
# could only guess is marked unfinished there.
#
# -DLUPDATE=... -DGENERATOR=...GenerateLUpdateProject.cmake
# -DPROJECT_IN=<build>/window/.lupdate/numeration_window_project.cmake
# -DTS=<source .ts> -DWORK=<scratch folder>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(name "${TS}" NAME)
configure_file("${TS}" "${WORK}/${name}" COPYONLY)
execute_process(COMMAND "${CMAKE_COMMAND}" -DIN_FILE=${PROJECT_IN}
                        -DOUT_FILE=${WORK}/project.json -P "${GENERATOR}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot describe the window's sources to lupdate")
endif()
execute_process(COMMAND "${LUPDATE}" -project "${WORK}/project.json" -ts "${WORK}/${name}"
                        -no-obsolete -locations none
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "lupdate failed")
endif()
file(STRINGS "${WORK}/${name}" lines)
set(source "")
set(missing "")
foreach(line IN LISTS lines)
  if(line MATCHES "<source>(.*)</source>")
    set(source "${CMAKE_MATCH_1}")
  elseif(line MATCHES "type=\"unfinished\"")
    list(APPEND missing "${source}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "${name} lacks a translation of:\n  ${listed}\n"
                      "(cmake --build build --target update_translations adds them)")
endif()
