# Where `cmake --install` puts the programs and their files, and the packages
# CPack makes from that.
#
# Windows: everything in one folder, as the program looks for its icon, logo
# and a bundled Tesseract-OCR folder beside its executable.
# Linux: programs in bin/, their files in share/corvane-pdf-to-tally/ (found
# from bin/ as ../share/corvane-pdf-to-tally), the user's files under
# $XDG_DATA_HOME.
include(GNUInstallDirs)

if(WIN32)
  set(CORVANE_INSTALL_BINDIR .)
  set(CORVANE_INSTALL_DATADIR .)
else()
  set(CORVANE_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(CORVANE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/corvane-pdf-to-tally)
endif()

install(TARGETS corvane corvane-cli corvane-tally-sim RUNTIME DESTINATION ${CORVANE_INSTALL_BINDIR})
install(FILES
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/app_icon.ico
  ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/about_logo.jpeg
  ${PROJECT_SOURCE_DIR}/samples/sample_statement.txt
  DESTINATION ${CORVANE_INSTALL_DATADIR})
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/windows/setup_ocr.ps1 DESTINATION ${CORVANE_INSTALL_DATADIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/corvane-pdf-to-tally.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/app_icon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME corvane-pdf-to-tally.svg)
endif()

set(CPACK_PACKAGE_NAME "corvane-pdf-to-tally")
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bank statements (PDF, scans, Excel/CSV) to TallyPrime vouchers")
set(CPACK_PACKAGE_CONTACT "Corvane <support@corvane.example>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Corvane PDF to Tally")
set(CPACK_PACKAGE_EXECUTABLES "corvane;Corvane PDF to Tally")

# Debian: the runtime libraries are found from the programs themselves
# (dpkg-shlibdeps); the engines run as commands are named here.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tesseract-ocr, tesseract-ocr-eng, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SECTION "office")

# Windows: an NSIS installer of the folder windeployqt filled (see
# docs/WINDOWS.md), with Tesseract and its English data bundled beside the
# program in Tesseract-OCR\.
set(CPACK_NSIS_DISPLAY_NAME "Corvane PDF to Tally")
set(CPACK_NSIS_PACKAGE_NAME "Corvane PDF to Tally")
set(CPACK_NSIS_MUI_ICON "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/app_icon.ico")
set(CPACK_NSIS_INSTALLED_ICON_NAME "corvane.exe")
set(CPACK_NSIS_CREATE_ICONS_EXTRA "CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Corvane PDF to Tally.lnk' '$INSTDIR\\\\corvane.exe'")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
if(WIN32)
  set(CPACK_GENERATOR NSIS)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)
