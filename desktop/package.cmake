# The Debian package for office desks (tools/package.sh): the installation above under
# /usr, made by CPack's DEB generator. Its dependencies are read off the installed binaries
# by dpkg-shlibdeps; named here are only what the program loads at run time without
# linking it: Qt's SQLite driver and a font with the Chinese characters of every window.
# A user's data folder is in their home and no maintainer script touches it, so removing
# the package leaves every desk's data.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vizuvu)
set(CPACK_PACKAGE_VENDOR vizuvu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "vizuvu maintainers <maintainers@vizuvu.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "motor vehicle management for the office of a small organisation")
set(CPACK_PACKAGE_DESCRIPTION
"vizuvu keeps an office's registers of motor vehicles and drivers, nine kinds
of expenses, trips with odometer readings, the dispatch status board, tires,
accidents and dated reminders, with per-vehicle totals, fuel and mileage
statistics, spreadsheet export and print previews. The interface is Chinese.

Each user's data stays in their own home folder (~/.local/share/vizuvu), or,
for an office with several desks, in one PostgreSQL database.")

# Installed under /usr (DEB installs with DESTDIR, so the menu entry names /usr/bin/vizuvu
# and not the folder the package is assembled in).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# CPack installs the rules' component by name ("Unspecified" is CMake's name for rules that
# give none), so that it writes its list of files to install_manifest_Unspecified.txt and
# leaves install_manifest.txt to the user's own installation (removing the files listed
# there must never reach the package's files under /usr).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
# CPack installs without building the whole project first (tests and benchmarks are not
# packaged): tools/package.sh builds what the installation takes (vizuvu-installed).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON CACHE BOOL "Install without building every target first")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-noto-cjk | fonts-wqy-microhei | fonts-arphic-uming")
# Qt's own dialogs in Chinese; without them they read English and the program still runs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# The changelog's latest entry must name the version being packaged.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/changelog latest LIMIT_COUNT 1)
if(NOT latest MATCHES "^vizuvu \\(${PROJECT_VERSION}\\) ")
  message(WARNING "desktop/changelog: the latest entry is not version ${PROJECT_VERSION}; "
                  "add one before making the package")
endif()

include(CPack)
