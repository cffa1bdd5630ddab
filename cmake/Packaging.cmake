# What `cmake --install` puts in place and what CPack makes of it: the two programs, the
# desktop entry, the icon and the copyright file. The fake back end, the tests and the
# benchmarks stay in the build tree.

set(VESK_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
if(VESK_BUILD_UI)
  install(FILES ${VESK_PACKAGING_DIR}/vesk-tessivane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${VESK_PACKAGING_DIR}/vesk-tessivane.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 32 48 64 128 256)
    install(FILES ${VESK_PACKAGING_DIR}/icons/vesk-tessivane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vesk-tessivane.png)
  endforeach()
endif()

# The copyright file Debian wants in the package's doc folder: the project's licence and
# those of the built-in tables, made from the two files that hold them.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VESK_LICENSE_TEXT)
file(READ ${CMAKE_SOURCE_DIR}/data/LICENSES.md VESK_DATA_LICENSES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/data/LICENSES.md)
configure_file(${VESK_PACKAGING_DIR}/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vesk-tessivane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesk-tessivane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vesk·Tessivane")
set(CPACK_PACKAGE_CONTACT "Vesk·Tessivane developers <packaging@vesk-tessivane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Article publisher for a group of EmpireCMS sites")
# The long description in lines of the width Debian's tools show.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Keeps a list of EmpireCMS sites with each site's back-end login and publishing"
       "options, turns local article files into complete articles, posts them through"
       "each site's admin back end over HTTP or HTTPS and asks the site to regenerate"
       "its HTML. A Chinese desktop window (vesk-tessivane) and a headless runner for"
       "scheduled runs (vesk-tessivane-cli).")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The interface is Chinese: without a CJK font its texts are empty boxes, and without
# Qt's translations its file and colour dialogs are English.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-zenhei | fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n")
# The file manager and the browser are reached through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
