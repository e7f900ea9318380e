# The deployable Windows folder, build/windows/runtime: lanvoy.exe with Resource/ and toolkit/
# (runtime_folder), the Qt plugins it loads (the Windows platform and style, Schannel for TLS) and
# every DLL these need that Windows itself does not ship; then the archive made of that folder.
target_link_options(lanvoy PRIVATE -s)

add_custom_target(windows_runtime ALL
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/deploy-windows.sh ${LANVOY_RUNTIME_DIR} $<TARGET_FILE:lanvoy>
        ${LANVOY_QT_PREFIX}/plugins ${LANVOY_QT_PREFIX}/bin ${LANVOY_MINGW_RUNTIME_DIRS}
        -- platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
    DEPENDS lanvoy runtime_folder
    COMMENT "Deploying the Qt and compiler DLLs into the runtime folder"
    VERBATIM)

set(LANVOY_WINDOWS_ARCHIVE ${CMAKE_BINARY_DIR}/lanvoy-${PROJECT_VERSION}-windows-x64.zip)
add_custom_target(windows_archive ALL
    COMMAND ${CMAKE_COMMAND} -E rm -f ${LANVOY_WINDOWS_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E chdir ${LANVOY_RUNTIME_DIR}
        ${CMAKE_COMMAND} -E tar cf ${LANVOY_WINDOWS_ARCHIVE} --format=zip .
    DEPENDS windows_runtime
    COMMENT "Packing lanvoy-${PROJECT_VERSION}-windows-x64.zip"
    VERBATIM)
