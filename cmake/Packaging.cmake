# Desktop integration (menu entry, icons, AppStream metadata), manual pages, the Debian
# documentation files, and the Debian package made by CPack:
#   cpack -G DEB --config <build>/CPackConfig.cmake   (scripts/package.sh does it all)
# The programs and their resource files are installed by src/CMakeLists.txt.
if(NOT NIVARO_GUI)
  return()
endif()

set(NIVARO_APP_ID com.velmora.NivaroDownloader)
set(NIVARO_DEB_NAME nivaro-downloader)
# Debian revision of the package: raised when only the packaging changes.
set(NIVARO_DEB_RELEASE 1)

set(nivaro_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(nivaro_pkg_out ${PROJECT_BINARY_DIR}/packaging)
find_program(NIVARO_GZIP gzip REQUIRED)

# Manual pages carry the project version; Debian wants them and the changelog compressed
# with gzip -9n (no name or time stamp inside, so the same input gives the same bytes).
set(nivaro_gz_files)
foreach(page nivaro-downloader nivaro-cli nivaro-sim)
  configure_file(${nivaro_pkg_src}/man/${page}.1.in ${nivaro_pkg_out}/man/${page}.1 @ONLY)
  list(APPEND nivaro_man_pages ${nivaro_pkg_out}/man1/${page}.1.gz)
  add_custom_command(OUTPUT ${nivaro_pkg_out}/man1/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${nivaro_pkg_out}/man/${page}.1 ${nivaro_pkg_out}/man1/${page}.1
    COMMAND ${NIVARO_GZIP} -9nf ${nivaro_pkg_out}/man1/${page}.1
    DEPENDS ${nivaro_pkg_out}/man/${page}.1
    VERBATIM)
endforeach()
add_custom_command(OUTPUT ${nivaro_pkg_out}/doc/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${nivaro_pkg_src}/changelog ${nivaro_pkg_out}/doc/changelog.Debian
  COMMAND ${NIVARO_GZIP} -9nf ${nivaro_pkg_out}/doc/changelog.Debian
  DEPENDS ${nivaro_pkg_src}/changelog
  VERBATIM)

# Icons for the hicolor theme, drawn from the scalable icon at build time.
set(nivaro_icon_sizes 16 32 48 64 128 256)
add_executable(nivaro-icon-render ${nivaro_pkg_src}/icon_render.cpp)
target_link_libraries(nivaro-icon-render PRIVATE Qt6::Gui Qt6::Svg)
set_target_properties(nivaro-icon-render PROPERTIES AUTOMOC OFF)
target_compile_options(nivaro-icon-render PRIVATE ${NIVARO_WARNINGS})
set(nivaro_icons)
foreach(size ${nivaro_icon_sizes})
  list(APPEND nivaro_icons ${nivaro_pkg_out}/icons/${size}x${size}/apps/${NIVARO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${nivaro_icons}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:nivaro-icon-render> ${nivaro_pkg_src}/icons/nivaro-downloader.svg
    ${nivaro_pkg_out}/icons ${NIVARO_APP_ID} ${nivaro_icon_sizes}
  DEPENDS nivaro-icon-render ${nivaro_pkg_src}/icons/nivaro-downloader.svg
  VERBATIM)

add_custom_target(nivaro_desktop_files ALL
  DEPENDS ${nivaro_man_pages} ${nivaro_pkg_out}/doc/changelog.Debian.gz ${nivaro_icons})

install(FILES ${nivaro_pkg_src}/${NIVARO_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${nivaro_pkg_src}/${NIVARO_APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${nivaro_pkg_src}/icons/nivaro-downloader.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${NIVARO_APP_ID}.svg)
foreach(size ${nivaro_icon_sizes})
  install(FILES ${nivaro_pkg_out}/icons/${size}x${size}/apps/${NIVARO_APP_ID}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${nivaro_man_pages} DESTINATION share/man/man1)
install(FILES ${nivaro_pkg_src}/copyright ${nivaro_pkg_out}/doc/changelog.Debian.gz
  DESTINATION share/doc/${NIVARO_DEB_NAME})
install(FILES ${nivaro_pkg_src}/lintian-overrides
  DESTINATION share/lintian/overrides RENAME ${NIVARO_DEB_NAME})

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${NIVARO_DEB_NAME})
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "NIVARO Team <team@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "download and export the records of NIVARO water-quality instruments")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${nivaro_pkg_src}/description.txt)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_NAME ${NIVARO_DEB_NAME})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NIVARO_DEB_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries are found from the programs; the PDF report embeds Nimbus Sans from the fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-urw-base35)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
