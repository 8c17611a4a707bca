# The room service as a Debian package (cpack -G DEB in the build folder): room-server,
# the browser build's site, the systemd unit, its options and the default limits.
#   apt install ./room-server_VERSION_ARCH.deb
# GAME_WEB_SITE is the site to ship (scripts/web.sh's build-web/site by default); a
# package made without one serves whatever --web names.
if(NOT TARGET room-server)
  return()
endif()
set(GAME_WEB_SITE "${PROJECT_SOURCE_DIR}/build-web/site" CACHE PATH "the browser build's site for the package")
set(GAME_VERSION "0.1.0" CACHE STRING "the package's version")

install(TARGETS room-server RUNTIME DESTINATION bin COMPONENT room-server)
# Looked for when the package is made, so that a site built after the configure step
# is shipped too.
install(DIRECTORY "${GAME_WEB_SITE}/" DESTINATION share/room-server/site COMPONENT room-server OPTIONAL)
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${pkg}/room-server.service DESTINATION lib/systemd/system COMPONENT room-server)
install(FILES ${pkg}/default DESTINATION /etc/default RENAME room-server COMPONENT room-server)
install(FILES ${pkg}/settings.json DESTINATION /etc/room-server COMPONENT room-server)
install(FILES ${PROJECT_SOURCE_DIR}/docs/deploy.md DESTINATION share/doc/room-server COMPONENT room-server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME room-server)
set(CPACK_PACKAGE_VERSION ${GAME_VERSION})
set(CPACK_PACKAGE_CONTACT "The game's maintainers <maintainers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Room service of the game: lobby, rooms, relayed play, and the game's page")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL room-server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries it links, as dpkg-shlibdeps finds them; ssl-cert for the group that
# may read the certificates.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ssl-cert")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${pkg}/conffiles ${pkg}/postinst ${pkg}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
