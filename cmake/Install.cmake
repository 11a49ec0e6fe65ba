# What `cmake --install` and the Debian package (`cpack -G DEB` in the build folder) put in
# place: the program, its document reader, its resource bundle, its desktop entry and its icon. The probe, the test
# programs and the benchmarks stay in the build folder.
include(GNUInstallDirs)

# The bundle locator looks for the bundle in <prefix>/share/mivora from the program in
# <prefix>/bin, so the two folders keep that relation.
set(MIVORA_INSTALL_BUNDLE_DIR ${CMAKE_INSTALL_DATADIR}/mivora)
cmake_path(RELATIVE_PATH MIVORA_INSTALL_BUNDLE_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
           OUTPUT_VARIABLE mivora_bundle_from_bin)
if(NOT mivora_bundle_from_bin STREQUAL "../share/mivora")
  message(FATAL_ERROR "The program finds its resources in ../share/mivora beside its folder; "
                      "CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) and CMAKE_INSTALL_DATADIR "
                      "(${CMAKE_INSTALL_DATADIR}) do not keep that relation.")
endif()

cmake_path(RELATIVE_PATH CMAKE_INSTALL_LIBEXECDIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
           OUTPUT_VARIABLE mivora_libexec_from_bin)
if(NOT mivora_libexec_from_bin STREQUAL "../libexec")
  message(FATAL_ERROR "The program finds its document reader in ../libexec/orvanta beside its "
                      "folder; CMAKE_INSTALL_BINDIR (${CMAKE_INSTALL_BINDIR}) and "
                      "CMAKE_INSTALL_LIBEXECDIR (${CMAKE_INSTALL_LIBEXECDIR}) do not keep that "
                      "relation.")
endif()

install(TARGETS orvanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The helper that reads documents for the program, found from <prefix>/bin/orvanta as
# ../libexec/orvanta/orvanta-document-reader.
install(TARGETS orvanta-document-reader RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvanta)
# The helper that looks at storage that stopped answering, found the same way.
install(TARGETS orvanta-storage-look RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orvanta)
# The bundle holds the local-AI worker script too, which the program runs from there.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/${MIVORA_BUNDLE_NAME}
        DESTINATION ${MIVORA_INSTALL_BUNDLE_DIR}
        PATTERN .gitkeep EXCLUDE PATTERN __pycache__ EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/resources/orvanta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/${MIVORA_BUNDLE_NAME}/orvanta.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orvanta maintainers <maintainers@orvanta.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keyboard-driven launcher and local search assistant")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvanta opens with a hot key and finds files, applications, windows, browser tabs and\n\
clipboard items on this computer as you type. It can answer questions about what you\n\
worked on, with an optional local model that runs on this computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the program links, as dpkg-shlibdeps finds them; then what it loads or
# runs: Qt's SVG plugins, which draw its icons (the program itself calls nothing of the SVG
# library, so dpkg-shlibdeps cannot see them), Qt's readers of WebP, TIFF and the other
# picture formats beyond Qt's own, which previews decode pictures with (plugins too), the
# local-AI worker's Python with numpy and its BLAS, and the icon theme it falls back on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, qt6-image-formats-plugins, python3-venv, python3-numpy, libopenblas0-pthread, \
adwaita-icon-theme, hicolor-icon-theme")
# On-screen text recognition reads English; the system toggles run gsettings; file kinds come
# from the shared MIME database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng, libglib2.0-bin, shared-mime-info")
include(CPack)
