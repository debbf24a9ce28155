# Fails when a file under ROOT includes a Qt or QCustomPlot header: the core builds and runs
# without Qt (the simulator, the engine tests and the fuzz targets link it alone).
set(PATTERN "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|qcustomplot\\.h|gui/)")
set(WHAT "Qt or GUI headers included in the core")
include(${CMAKE_CURRENT_LIST_DIR}/FailOnSourceLines.cmake)
