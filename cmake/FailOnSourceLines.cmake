# Fails with WHAT when a .cpp or .hpp file under ROOT has a line matching PATTERN; the build's
# checks on the sources set both and include this file.
file(GLOB_RECURSE files "${ROOT}/*.cpp" "${ROOT}/*.hpp")
set(offenders "")
foreach(f ${files})
  file(STRINGS "${f}" hits REGEX "${PATTERN}")
  if(hits)
    list(APPEND offenders "${f}: ${hits}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "${WHAT}:\n  ${text}")
endif()
