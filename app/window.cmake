# The window face and the program entry, kept apart from the window-free units above: Qt 6 Widgets
# where Qt is, a native Win32 window on Windows (there is no Qt for the Windows cross build).
if(WIN32)
  add_library(td_window STATIC
    AppMessages.cpp
    uTrialdesk_win32.cpp)
  target_link_libraries(td_window PUBLIC td_app user32 gdi32 PRIVATE trialdesk_warnings)

  add_executable(Trialdesk WIN32 Trialdesk_win32.cpp)
  target_link_libraries(Trialdesk PRIVATE td_window trialdesk_warnings)
else()
  find_package(Qt6 REQUIRED COMPONENTS Widgets)

  add_library(td_window STATIC
    AppMessages.cpp
    MessageBox_qt.cpp
    uTrialdesk.cpp)
  set_target_properties(td_window PROPERTIES AUTOMOC ON)
  target_link_libraries(td_window PUBLIC td_app Qt6::Widgets PRIVATE trialdesk_warnings)

  add_executable(Trialdesk Trialdesk.cpp)
  target_link_libraries(Trialdesk PRIVATE td_window trialdesk_warnings)
endif()
