# Debian packages through CPack (`cpack -G DEB` in the build folder):
#   trialdesk      the program, the converter component, the runtime library, the tools, the desktop
#                  entry and the system-wide registration of the converter, so that every user can run
#                  `trialdesk` without a registration step
#   trialdesk-dev  headers, static libraries, the CMake and pkg-config packages
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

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
set(CPACK_COMPONENTS_ALL Runtime SystemRegistration Development)
set(CPACK_COMPONENT_RUNTIME_GROUP program)
set(CPACK_COMPONENT_SYSTEMREGISTRATION_GROUP program)
set(CPACK_COMPONENT_DEVELOPMENT_GROUP dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME trialdesk)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS
    "libreoffice-calc-nogui | libreoffice-calc, libreoffice-writer-nogui | libreoffice-writer, python3-uno")
# Each description: the summary line, then the long text (CPack wraps and indents it).
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "Test bench for the Tabulon spreadsheet converter
One window converts a source file through the converter component and reports the result. \
Includes the converter (working through LibreOffice), its registrar regsvr and the XML inspector \
xmltool.")
# The registration entry is configuration: dpkg keeps an edited one on upgrade and removes it on purge.
file(WRITE ${PROJECT_BINARY_DIR}/debian/conffiles "/etc/trialdesk/com/classes/${tabulonClassId}\n")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/conffiles)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME trialdesk-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "trialdesk (= ${PROJECT_VERSION}), libicu-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "Trialdesk XML library and settings store (development files)
Headers, static libraries and the CMake (find_package(Trialdesk)) and pkg-config packages of the \
XML document library and the INI-style settings store over XML files.")

include(CPack)
