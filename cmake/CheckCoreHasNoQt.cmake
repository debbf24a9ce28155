# Fails when a file under ROOT includes a Qt or QCustomPlot header: the core builds and runs
# without Qt (the simulator, the engine tests and the fuzz targets link it alone).
file(GLOB_RECURSE files "${ROOT}/*.cpp" "${ROOT}/*.hpp")
set(offenders "")
foreach(f ${files})
  file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|qcustomplot\\.h|gui/)")
  if(hits)
    list(APPEND offenders "${f}: ${hits}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Qt or GUI headers included in the core:\n  ${text}")
endif()
