# Fails when a window file other than the engine includes a header of the
# core: the engine is the one place where the window meets it, so that a
# change in the core shows up in one class. Run with -DROOT=<source folder>.
set(core_folders files numbering editor commands)
list(JOIN core_folders "|" core_pattern)
file(GLOB sources "${ROOT}/window/*.h" "${ROOT}/window/*.cpp")
set(offenders "")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME)
  if(name STREQUAL "engine.h" OR name MATCHES "^engine(_[a-z_]+)?\\.cpp$")
    continue()
  endif()
  file(STRINGS "${source}" lines
       REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${core_pattern})/")
  foreach(line IN LISTS lines)
    string(APPEND offenders "\n  window/${name}: ${line}")
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "Only the engine may include the core's headers:${offenders}")
endif()
