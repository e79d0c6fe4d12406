# Windows x86_64 cross build (the `windows` preset).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRIALDESK_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWToolchain.cmake)
