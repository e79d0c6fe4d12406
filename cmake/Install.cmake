# What `cmake --install` puts where, and the CMake and pkg-config packages that let other programs use
# the XML library and the settings store.
#
#   bin/                      trialdesk (the program), regsvr, xmltool, tabulon
#   lib/trialdesk/            libtd_oleaut.so and Tabulon.dll, private to the programs; found through
#                             a run path relative to each program ($ORIGIN/../lib/trialdesk)
#   <libdir>/                 the static libraries; cmake/Trialdesk/ and pkgconfig/trialdesk.pc
#   include/trialdesk/<folder>/  the headers, included as "xml/xXML.h", as in the source tree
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
set_target_properties(td_oleaut PROPERTIES EXPORT_NAME oleaut)

install(TARGETS trialdesk_includes td_platform td_oleaut td_com td_xml td_settings
  EXPORT TrialdeskTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  LIBRARY DESTINATION ${TRIALDESK_INSTALL_PRIVATEDIR} COMPONENT Runtime
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(DIRECTORY platform com xml settings
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trialdesk COMPONENT Development
  FILES_MATCHING PATTERN "*.h")

set(cmakePackageDir ${CMAKE_INSTALL_LIBDIR}/cmake/Trialdesk)
install(EXPORT TrialdeskTargets NAMESPACE Trialdesk:: DESTINATION ${cmakePackageDir} COMPONENT Development)
get_target_property(platformType td_platform TYPE)
if(platformType STREQUAL "STATIC_LIBRARY")
  set(TRIALDESK_STATIC ON)
else()
  set(TRIALDESK_STATIC OFF)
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
if(TRIALDESK_STATIC)
  set(PKGCONFIG_ICU_FIELD "Requires")  # linked into every user of the static libraries
else()
  set(PKGCONFIG_ICU_FIELD "Requires.private")
endif()
set(CMAKE_DL_LIBS_FLAG "")
if(CMAKE_DL_LIBS)
  set(CMAKE_DL_LIBS_FLAG "-l${CMAKE_DL_LIBS}")
endif()
configure_file(cmake/trialdesk.pc.in ${PROJECT_BINARY_DIR}/trialdesk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/trialdesk.pc DESTINATION ${pkgconfigDir} COMPONENT Development)

# ---- The programs ----
set(programs regsvr xmltool)
if(TARGET tabulon)
  list(APPEND programs tabulon)
endif()
set_target_properties(Trialdesk ${programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${privateFromBin}")
install(TARGETS Trialdesk ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
# Installed under the lower-case command name users type.
install(CODE "file(RENAME \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Trialdesk\"
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/trialdesk\")"
  COMPONENT Runtime)

set_target_properties(Tabulon PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS Tabulon LIBRARY DESTINATION ${TRIALDESK_INSTALL_PRIVATEDIR} COMPONENT Runtime)

install(FILES app/trialdesk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
install(FILES app/trialdesk.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  COMPONENT Runtime)
