# The window face (Qt 6 Widgets) and the program entry. Kept apart from the window-free units above.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(td_window STATIC
  AppMessages.cpp
  MessageBox_qt.cpp
  uTrialdesk.cpp)
set_target_properties(td_window PROPERTIES AUTOMOC ON)
target_link_libraries(td_window PUBLIC td_app Qt6::Widgets PRIVATE trialdesk_warnings)

add_executable(Trialdesk Trialdesk.cpp)
target_link_libraries(Trialdesk PRIVATE td_window trialdesk_warnings)
