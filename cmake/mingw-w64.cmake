# Cross-compiling for Windows with MinGW-w64 (Debian's g++-mingw-w64-x86-64, the POSIX thread
# model, whose standard library has std::thread and std::mutex). Used by the test command's Windows
# phase (cmake/windows.cmake): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake. The C compiler
# builds the libraries whose sources the Windows test program compiles itself (SQLite, expat).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
