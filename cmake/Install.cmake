# What `cmake --install` puts where, and the CMake and pkg-config packages that let other programs use
# the XML library and the settings store.
#
#   bin/                      trialdesk (the program), regsvr, xmltool, tabulon
#   lib/trialdesk/            libtd_oleaut.so, Tabulon.dll and its office helper tabulon-office, private
#                             to the programs; the libraries are found through
#                             a run path relative to each program ($ORIGIN/../lib/trialdesk)
#   <libdir>/                 the static libraries; cmake/Trialdesk/ and pkgconfig/trialdesk.pc
#   include/trialdesk/<folder>/  the public headers, included as <trialdesk/xml/xXML.h>, as in the source tree
#   share/applications, share/icons  the desktop entry and its icon
#
# Components: Runtime (programs, private libraries, desktop entry), Development (headers, static
# libraries, packages) and SystemRegistration (the converter's entry in /etc, only installed on request
# and by the Debian package; see cmake/Package.cmake).
include(CMakePackageConfigHelpers)

set(TRIALDESK_INSTALL_PRIVATEDIR "lib/trialdesk")
file(RELATIVE_PATH privateFromBin "/${CMAKE_INSTALL_BINDIR}" "/${TRIALDESK_INSTALL_PRIVATEDIR}")

# ---- The libraries and their headers ----
set_target_properties(trialdesk_includes PROPERTIES EXPORT_NAME includes)
foreach(folder IN ITEMS platform com xml settings)
  set_target_properties(td_${folder} PROPERTIES EXPORT_NAME ${folder})
endforeach()
# Our COM runtime's shared part exists on POSIX only (Windows has the system's).
set(installedLibraries trialdesk_includes td_platform td_com td_xml td_settings)
if(TARGET td_oleaut)
  set_target_properties(td_oleaut PROPERTIES EXPORT_NAME oleaut)
  list(APPEND installedLibraries td_oleaut)
endif()

install(TARGETS ${installedLibraries}
  EXPORT TrialdeskTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${TRIALDESK_INSTALL_PRIVATEDIR} COMPONENT Runtime
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY trialdesk/platform trialdesk/com trialdesk/xml trialdesk/settings
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trialdesk COMPONENT Development
  FILES_MATCHING PATTERN "*.h"
  PATTERN detail EXCLUDE)

set(cmakePackageDir ${CMAKE_INSTALL_LIBDIR}/cmake/Trialdesk)
install(EXPORT TrialdeskTargets NAMESPACE Trialdesk:: DESTINATION ${cmakePackageDir} COMPONENT Development)
# ICU is used inside td_platform only (not on Windows); static libraries pass it on to their users.
get_target_property(platformType td_platform TYPE)
set(TRIALDESK_FIND_ICU OFF)
set(PKGCONFIG_ICU_LINE "")
if(NOT WIN32 AND platformType STREQUAL "STATIC_LIBRARY")
  set(TRIALDESK_FIND_ICU ON)
  set(PKGCONFIG_ICU_LINE "Requires: icu-uc icu-i18n")
elseif(NOT WIN32)
  set(PKGCONFIG_ICU_LINE "Requires.private: icu-uc icu-i18n")
endif()
configure_package_config_file(cmake/TrialdeskConfig.cmake.in ${PROJECT_BINARY_DIR}/TrialdeskConfig.cmake
  INSTALL_DESTINATION ${cmakePackageDir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TrialdeskConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TrialdeskConfig.cmake ${PROJECT_BINARY_DIR}/TrialdeskConfigVersion.cmake
  DESTINATION ${cmakePackageDir} COMPONENT Development)

# The pkg-config file finds its prefix from its own place, so the tree can be moved or packaged.
set(pkgconfigDir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PKGCONFIG_PREFIX_FROM_FILE "/${pkgconfigDir}" "/")
set(PKGCONFIG_DL_FLAG "")
if(CMAKE_DL_LIBS)
  set(PKGCONFIG_DL_FLAG "-l${CMAKE_DL_LIBS}")
endif()
configure_file(cmake/trialdesk.pc.in ${PROJECT_BINARY_DIR}/trialdesk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trialdesk.pc DESTINATION ${pkgconfigDir} COMPONENT Development)

# ---- The programs ----
set(programs)
foreach(program IN ITEMS Trialdesk regsvr xmltool tabulon)
  if(TARGET ${program})
    list(APPEND programs ${program})
  endif()
endforeach()
set_target_properties(${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${privateFromBin}")
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
if(TARGET Tabulon)
  set_target_properties(Tabulon PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS Tabulon LIBRARY DESTINATION ${TRIALDESK_INSTALL_PRIVATEDIR} COMPONENT Runtime)
  # The office helper lies beside the component, where the component looks for it.
  install(PROGRAMS ${PROJECT_BINARY_DIR}/component/tabulon-office DESTINATION ${TRIALDESK_INSTALL_PRIVATEDIR}
    COMPONENT Runtime)
endif()

if(UNIX AND TARGET Trialdesk)
  # Installed under the lower-case command name users type.
  install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Trialdesk\"
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/trialdesk\")"
    COMPONENT Runtime)
  install(FILES trialdesk/app/trialdesk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
  install(FILES trialdesk/app/trialdesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    COMPONENT Runtime)
endif()
