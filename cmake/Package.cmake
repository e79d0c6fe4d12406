# Debian packages through CPack (`cpack -G DEB` in a build configured with the prefix /usr):
#   trialdesk          the program, the converter component and its office helper, the tools, the
#                      desktop entry, the manual pages and the system-wide registration of the
#                      converter, so that every user can run `trialdesk` without a registration step
#   trialdesk-runtime  the COM runtime library that the programs, the component and every program
#                      built with the library share in one process
#   trialdesk-dev      headers, static libraries, the CMake and pkg-config packages; it needs only ICU's
#                      development files and the runtime, not the program, Qt or the office
if(WIN32)
  include(cmake/PackageWindows.cmake)
  return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(TRIALDESK_PROGRAM_PACKAGE trialdesk)
set(TRIALDESK_RUNTIME_PACKAGE trialdesk-runtime)
set(TRIALDESK_DEV_PACKAGE trialdesk-dev)

# Each package carries the copyright file and the changelog in its own documentation folder.
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
foreach(package IN ITEMS PROGRAM RUNTIME DEV)
  set(component Runtime)
  if(package STREQUAL "RUNTIME")
    set(component ComRuntime)
  elseif(package STREQUAL "DEV")
    set(component Development)
  endif()
  install(FILES packaging/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TRIALDESK_${package}_PACKAGE} COMPONENT ${component})
endforeach()

# The converter's class id; the entry names the installed component, for whatever prefix is installed.
# Written into the system registration folder, so it is part of an install only when asked for
# (`--component SystemRegistration`), as the Debian package does.
set(tabulonClassId "{27C951A1-D559-426C-B6FC-E1F63703C16E}")
install(CODE "
  set(entry \"\$ENV{DESTDIR}/etc/trialdesk/com/classes/${tabulonClassId}\")
  message(STATUS \"Installing: \${entry}\")
  file(WRITE \"\${entry}\" \"# The Tabulon converter installed with Trialdesk\\nInprocServer32=\${CMAKE_INSTALL_PREFIX}/${TRIALDESK_INSTALL_PRIVATEDIR}/Tabulon.dll\\n\")"
  COMPONENT SystemRegistration EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trialdesk)
set(CPACK_PACKAGE_VENDOR "Trialdesk")
set(CPACK_PACKAGE_CONTACT "Trialdesk maintainers <maintainers@trialdesk.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The registration entry lies outside the prefix (/etc): the install runs with the real prefix into
# a staging folder.
set(CPACK_SET_DESTDIR ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime SystemRegistration ComRuntime Development)
set(CPACK_COMPONENT_RUNTIME_GROUP program)
set(CPACK_COMPONENT_SYSTEMREGISTRATION_GROUP program)
set(CPACK_COMPONENT_COMRUNTIME_GROUP runtime)
set(CPACK_COMPONENT_DEVELOPMENT_GROUP dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Programs and libraries lose their symbols in the packages; there is no debug symbol package.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${TRIALDESK_PROGRAM_PACKAGE})
# The office helper is a Python 3 program; it converts through LibreOffice's Python bridge.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "${TRIALDESK_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), python3")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
    "libreoffice-calc-nogui | libreoffice-calc, libreoffice-writer-nogui | libreoffice-writer, python3-uno")
# Each description: the summary line, then the long text, in lines of at most 80 characters.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "test bench for the Tabulon spreadsheet converter
One window converts a source file through the converter component and
reports the result. Includes the converter (working through LibreOffice),
its command line tabulon, the registrar regsvr and the XML inspector xmltool.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TRIALDESK_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "COM runtime library of Trialdesk
The part of Trialdesk's COM runtime that every module of a process shares:
COM strings and the thread's error object. Used by the Trialdesk programs,
the converter component and programs built with the Trialdesk XML library.")
# The registration entry is configuration: dpkg keeps an edited one on upgrade and removes it on purge.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/trialdesk/com/classes/${tabulonClassId}\n")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${TRIALDESK_DEV_PACKAGE})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${TRIALDESK_RUNTIME_PACKAGE} (= ${PROJECT_VERSION}), libicu-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Trialdesk XML library and settings store (development files)
Headers, static libraries and the CMake (find_package(Trialdesk)) and
pkg-config packages of the XML document library and the INI-style settings
store over XML files.")

include(CPack)
