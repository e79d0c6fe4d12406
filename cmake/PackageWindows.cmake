# The Windows installer through CPack's NSIS generator (`cpack -G NSIS` in a Windows build; Debian's
# nsis package makes it on Linux): the program, the converter, README and LICENSE, installed per user
# without administrator rights or for every account when run elevated, with the converter registered
# (cmake/windows/NSIS.template.in says how). The development files stay out.
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Trialdesk)
set(CPACK_PACKAGE_VENDOR "Trialdesk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Trialdesk)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Trialdesk)
set(CPACK_NSIS_PACKAGE_NAME Trialdesk)
set(CPACK_NSIS_DISPLAY_NAME Trialdesk)
# One package of the Runtime component only.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};Trialdesk;Runtime;/")
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME Trialdesk-${PROJECT_VERSION}-win64)
  set(CPACK_TRIALDESK_NSIS_TARGET amd64-unicode)
  set(CPACK_TRIALDESK_PROGRAM_FILES "$PROGRAMFILES64")
else()
  set(CPACK_PACKAGE_FILE_NAME Trialdesk-${PROJECT_VERSION}-win32)
  set(CPACK_TRIALDESK_NSIS_TARGET x86-unicode)
  set(CPACK_TRIALDESK_PROGRAM_FILES "$PROGRAMFILES")
endif()
set(CPACK_TRIALDESK_ICON ${PROJECT_SOURCE_DIR}/trialdesk/app/trialdesk.ico)
# CPack takes NSIS.template.in from the module path before its own.
list(PREPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/windows)

include(CPack)
