# Installed layout (Debian style): the program with its "Resource" and "toolkit" folders under
# lib/lanvoy, which makes that folder the application base directory; a "lanvoy" link on PATH; the
# desktop entry and the icon in the hicolor theme. An installed toolkit folder is not writable, so
# config.json and edge.conf then live in the user's configuration folder.
include(GNUInstallDirs)

# A private folder of the package: lib/lanvoy, also where the system's libraries go elsewhere.
set(LANVOY_INSTALL_DIR lib/lanvoy)
install(TARGETS lanvoy RUNTIME DESTINATION ${LANVOY_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Resource DESTINATION ${LANVOY_INSTALL_DIR})
install(DIRECTORY DESTINATION ${LANVOY_INSTALL_DIR}/toolkit)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lanvoy.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/artwork/lanvoy.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# A relative link, evaluated at install time so that cpack's own prefix counts; the program finds
# its folder through the link's target, and the autostart entry names the link (host_linux.cpp).
install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${LANVOY_INSTALL_DIR}/lanvoy
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lanvoy\" SYMBOLIC)
")

set(CPACK_PACKAGE_NAME lanvoy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lanvoy developers <lanvoy@orvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for n2n v3 virtual LANs")
set(CPACK_PACKAGE_DESCRIPTION "Lanvoy joins an n2n virtual LAN through n2n's edge (version 3.x, not included): it keeps edge's parameters, starts and supervises edge, shows its connection state in a tray icon, and offers server lists, latency and NAT tests.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The libraries the program links come from dpkg-shlibdeps; the rest are what it runs or loads:
# the platform plugins of Qt, setcap behind pkexec to give edge its capability once (libcap2
# itself comes with the libraries).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcap2-bin, pkexec")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_GENERATOR DEB)
include(CPack)
