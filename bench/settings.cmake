# The settings store against QSettings (INI format), measured in the same run; prints ratios.
# Included from bench/CMakeLists.txt; built only when Qt 6 Core is installed.
find_package(Qt6 COMPONENTS Core QUIET)
if(Qt6Core_FOUND)
  add_executable(settings_bench ${CMAKE_CURRENT_LIST_DIR}/SettingsBench.cpp)
  target_link_libraries(settings_bench PRIVATE td_settings Qt6::Core trialdesk_warnings)
else()
  message(STATUS "Qt 6 Core not found: settings_bench is not built")
endif()
