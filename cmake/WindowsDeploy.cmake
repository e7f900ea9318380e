# The deployable Windows folder, build/windows/runtime: lanvoy.exe with Resource/ and toolkit/
# (runtime_folder), the Qt plugins it loads (the Windows platform and style, Schannel for TLS, the
# JPEG reader for the pictures under Resource/) and
# every DLL these need that Windows itself does not ship; then the archive made of that folder.
target_link_options(lanvoy PRIVATE -s)

add_custom_target(windows_runtime ALL
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/deploy-windows.sh ${LANVOY_RUNTIME_DIR} $<TARGET_FILE:lanvoy>
        ${LANVOY_QT_PREFIX}/plugins ${LANVOY_QT_PREFIX}/bin ${LANVOY_MINGW_RUNTIME_DIRS}
        -- platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll imageformats/qjpeg.dll
    DEPENDS lanvoy runtime_folder
    COMMENT "Deploying the Qt and compiler DLLs into the runtime folder"
    VERBATIM)

# The outside programs the application drives (LANVOY_WINDOWS_TOOLKIT, see WindowsBuild.cmake) with
# their licence texts and a note on their sources; without the setting toolkit/ stays empty and the
# user supplies them.
set(LANVOY_TOOLKIT_NOTE ${PROJECT_SOURCE_DIR}/cmake/toolkit-sources.txt)
set(toolkit_copy)
if(LANVOY_TOOLKIT_DIR)
    list(TRANSFORM LANVOY_TOOLKIT_FILES PREPEND ${LANVOY_TOOLKIT_DIR}/ OUTPUT_VARIABLE toolkit_sources)
    set(toolkit_copy COMMAND ${CMAKE_COMMAND} -E copy ${toolkit_sources} ${LANVOY_TOOLKIT_NOTE} ${LANVOY_RUNTIME_DIR}/toolkit/)
endif()
# A package built without the setting must not keep the programs an earlier build put there.
list(TRANSFORM LANVOY_TOOLKIT_FILES PREPEND ${LANVOY_RUNTIME_DIR}/toolkit/ OUTPUT_VARIABLE toolkit_packaged)
add_custom_target(windows_toolkit ALL
    COMMAND ${CMAKE_COMMAND} -E rm -f ${toolkit_packaged} ${LANVOY_RUNTIME_DIR}/toolkit/toolkit-sources.txt
    ${toolkit_copy}
    DEPENDS runtime_folder
    COMMENT "Placing the toolkit programs into the runtime folder"
    VERBATIM)

add_custom_target(windows_archive ALL
    COMMAND ${CMAKE_COMMAND} -E rm -f ${LANVOY_WINDOWS_ARCHIVE}
    COMMAND ${CMAKE_COMMAND} -E chdir ${LANVOY_RUNTIME_DIR}
        ${CMAKE_COMMAND} -E tar cf ${LANVOY_WINDOWS_ARCHIVE} --format=zip .
    DEPENDS windows_runtime windows_toolkit
    COMMENT "Packing lanvoy-${PROJECT_VERSION}-windows-x64.zip"
    VERBATIM)

# The installer (cmake/lanvoy.nsi), 64-bit Unicode, made with NSIS from the same folder.
find_program(LANVOY_MAKENSIS makensis REQUIRED)
add_custom_target(windows_installer ALL
    COMMAND ${LANVOY_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DRUNTIME_DIR=${LANVOY_RUNTIME_DIR}
        -DICON=${LANVOY_ICO} -DOUTFILE=${LANVOY_WINDOWS_INSTALLER} ${PROJECT_SOURCE_DIR}/cmake/lanvoy.nsi
    DEPENDS windows_runtime windows_toolkit ${PROJECT_SOURCE_DIR}/cmake/lanvoy.nsi
    COMMENT "Making lanvoy-${PROJECT_VERSION}-setup.exe"
    VERBATIM)
