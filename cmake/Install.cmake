# What `cmake --install` puts where, and the CMake and pkg-config packages that let other programs use
# the XML library and the settings store. Configured with the prefix /usr on a multiarch system (as
# the Debian packages are), <libdir> is lib/<triplet>.
#
#   bin/                      trialdesk (the program), regsvr, xmltool, tabulon
#   <libdir>/trialdesk/       libtd_oleaut.so (the COM runtime every module of a process shares),
#                             Tabulon.dll and its office helper tabulon-office; private to the programs,
#                             which find them through a run path relative to each program
#   <libdir>/                 the static libraries; cmake/Trialdesk/ and pkgconfig/trialdesk.pc
#   include/trialdesk/<folder>/  the public headers, included as <trialdesk/xml/xXML.h>, as in the source tree
#   share/applications, share/icons  the desktop entry and its icon
#   share/man/man1            the programs' manual pages, made from their --help
#   share/doc/<package>/      README, copyright and changelog
#
# On Windows the programs, the converter Tabulon.dll, README.md and LICENSE lie side by side in the
# install folder itself (the program takes the converter beside it without registration; the office
# helper is a POSIX program and stays out); the development files keep the layout above.
#
# Components: Runtime (programs, component, desktop entry, manual pages), ComRuntime (the shared COM
# runtime), Development (headers, static libraries, packages) and SystemRegistration (the converter's
# entry in /etc, only installed on request and by the Debian package; see cmake/Package.cmake).
include(CMakePackageConfigHelpers)

set(TRIALDESK_INSTALL_PRIVATEDIR "${CMAKE_INSTALL_LIBDIR}/trialdesk")
if(WIN32)
  set(programDir .)
  set(componentDir .)
else()
  set(programDir ${CMAKE_INSTALL_BINDIR})
  set(componentDir ${TRIALDESK_INSTALL_PRIVATEDIR})
endif()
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
  LIBRARY DESTINATION ${TRIALDESK_INSTALL_PRIVATEDIR} COMPONENT ComRuntime
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ComRuntime)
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

# The pkg-config file names the install prefix; a tree installed elsewhere is used with
# `pkg-config --define-variable=prefix=<folder>`.
set(pkgconfigDir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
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
install(TARGETS ${programs} RUNTIME DESTINATION ${programDir} COMPONENT Runtime)
if(TARGET Tabulon)
  set_target_properties(Tabulon PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS Tabulon LIBRARY DESTINATION ${componentDir} COMPONENT Runtime)
endif()
if(TARGET Tabulon AND NOT WIN32)
  # The office helper lies beside the component, where the component looks for it.
  install(PROGRAMS ${PROJECT_BINARY_DIR}/component/tabulon-office DESTINATION ${componentDir}
    COMPONENT Runtime)
endif()
if(WIN32)
  install(FILES README.md LICENSE DESTINATION . COMPONENT Runtime)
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

# ---- Manual pages, made from each program's --help and --version ----
find_program(TRIALDESK_HELP2MAN help2man)
if(UNIX AND NOT CMAKE_CROSSCOMPILING AND TRIALDESK_HELP2MAN)
  set(manPages)
  foreach(page IN ITEMS "Trialdesk|trialdesk|test bench for the Tabulon spreadsheet converter"
                        "xmltool|xmltool|inspect XML documents and Trialdesk settings files"
                        "regsvr|regsvr|register a COM component library for the current user"
                        "tabulon|tabulon|convert spreadsheets through the Tabulon converter component")
    string(REPLACE "|" ";" page "${page}")
    list(GET page 0 target)
    list(GET page 1 name)
    list(GET page 2 summary)
    if(TARGET ${target})
      set(manPage ${PROJECT_BINARY_DIR}/man/${name}.1)
      add_custom_command(OUTPUT ${manPage}.gz
        COMMAND ${TRIALDESK_HELP2MAN} --no-info --section=1 "--name=${summary}" --output=${manPage}
                $<TARGET_FILE:${target}>
        COMMAND gzip -9nf ${manPage}
        DEPENDS ${target}
        COMMENT "Writing the manual page of ${name}"
        VERBATIM)
      list(APPEND manPages ${manPage}.gz)
    endif()
  endforeach()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  add_custom_target(manpages ALL DEPENDS ${manPages})
  install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
elseif(UNIX AND NOT CMAKE_CROSSCOMPILING)
  message(STATUS "help2man not found: the programs' manual pages are not made")
endif()

if(UNIX)
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/trialdesk COMPONENT Runtime)
endif()
