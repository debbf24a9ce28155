# Fails when a file under ROOT declares a thread_local. MinGW-w64 frees a thread_local's storage
# before it runs the object's destructor at thread exit, so on Windows that destructor frees
# stale memory and corrupts the heap (the window crashed under Wine that way); the Linux build
# and its sanitizers cannot see it. Keep per-thread state in the thread's own objects.
set(PATTERN "^[^/]*thread_local[ \t]")
set(WHAT "thread_local declared (unsafe with MinGW-w64 at thread exit)")
include(${CMAKE_CURRENT_LIST_DIR}/FailOnSourceLines.cmake)
