# Windows 32-bit cross build (the `windows-i686` preset).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRIALDESK_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake)
