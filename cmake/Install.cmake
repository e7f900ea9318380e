# Installed layout (Debian style): the program under lib/lanvoy, which makes that folder the
# application base directory, with its "Resource" folder linked from share/lanvoy (pictures are
# shared data); a "lanvoy" link on PATH; the desktop entry, the icon in the hicolor theme, the
# AppStream metadata, the manual page and the Debian documents. No "toolkit" folder: an installed
# one would not be writable, so config.json and edge.conf live in the user's configuration folder,
# and the edge is one installed on the system.
include(GNUInstallDirs)

# A private folder of the package: lib/lanvoy, also where the system's libraries go elsewhere.
set(LANVOY_INSTALL_DIR lib/lanvoy)
set(LANVOY_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lanvoy)
set(LANVOY_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lanvoy)
install(TARGETS lanvoy RUNTIME DESTINATION ${LANVOY_INSTALL_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Resource DESTINATION ${LANVOY_DATA_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lanvoy.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/artwork/lanvoy.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${PROJECT_SOURCE_DIR}/packaging/com.orvane.lanvoy.metainfo.xml.in
    ${CMAKE_CURRENT_BINARY_DIR}/packaging/com.orvane.lanvoy.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/com.orvane.lanvoy.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${LANVOY_DOC_DIR})

# Debian ships manual pages and changelogs compressed, without a name or time in the gzip header so
# that the same sources give the same package.
function(lanvoy_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
        DEPENDS ${source} VERBATIM)
endfunction()
configure_file(${PROJECT_SOURCE_DIR}/packaging/lanvoy.1.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanvoy.1 @ONLY)
lanvoy_gzip(${CMAKE_CURRENT_BINARY_DIR}/packaging/lanvoy.1 ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanvoy.1.gz)
lanvoy_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_target(package_documents ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanvoy.1.gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanvoy.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${LANVOY_DOC_DIR})

# Relative links, made at install time so that cpack's own prefix counts: the program finds its
# folder through the launcher's target, and the autostart entry names the launcher (host_linux.cpp).
install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(MAKE_DIRECTORY \"\${prefix}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK ../${LANVOY_INSTALL_DIR}/lanvoy \"\${prefix}/${CMAKE_INSTALL_BINDIR}/lanvoy\" SYMBOLIC)
    file(CREATE_LINK ../../${LANVOY_DATA_DIR}/Resource \"\${prefix}/${LANVOY_INSTALL_DIR}/Resource\" SYMBOLIC)
")
# strip (CPACK_STRIP_FILES) keeps the compilers' identification in .comment, which Debian's own
# stripping removes as well.
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LANVOY_INSTALL_DIR}/lanvoy\" COMMAND_ERROR_IS_FATAL ANY)
    endif()
")

set(CPACK_PACKAGE_NAME lanvoy)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lanvoy developers <lanvoy@orvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for n2n v3 virtual LANs")
# Lines of a Debian description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Lanvoy joins an n2n virtual LAN through n2n's edge (version 3.x, not
included): it keeps edge's parameters, starts and supervises edge, and
shows its connection state in a tray icon.
.
It also manages supernode lists, measures latency, pings the other
members, finds the NAT type with STUN and helps LAN games find each other.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The libraries the program links come from dpkg-shlibdeps; the rest are what it runs or loads:
# the platform plugins of Qt, setcap behind pkexec to give edge its capability once (libcap2
# itself comes with the libraries). Qt falls back to XWayland without its Wayland plugin.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libcap2-bin, pkexec")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_GENERATOR DEB)
include(CPack)
