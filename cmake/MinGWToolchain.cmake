# Cross build for Windows with Debian's MinGW-w64 compilers. The including toolchain file sets
# TRIALDESK_MINGW_TRIPLE (x86_64-w64-mingw32 or i686-w64-mingw32). The -posix compilers give
# std::thread; everything is linked statically so that the programs and libraries need no MinGW
# runtime DLLs beside them (on Windows or under Wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TRIALDESK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRIALDESK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TRIALDESK_MINGW_TRIPLE}-windres)
set(TRIALDESK_WIDL ${TRIALDESK_MINGW_TRIPLE}-widl CACHE STRING "The IDL compiler for type libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${TRIALDESK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Tests run under Wine; the caller provides WINEPREFIX.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
