# The real Windows programs the application drives, for the packages and for the tests that meet
# them; empty leaves both without them. A relative folder is taken from the project's folder.
set(LANVOY_WINDOWS_TOOLKIT "" CACHE PATH
    "Folder with edge_v3_orvane.exe, WinIPBroadcast.exe and their licence texts for the package's toolkit/")
set(LANVOY_TOOLKIT_FILES edge_v3_orvane.exe WinIPBroadcast.exe LICENSE-n2n.txt LICENSE-WinIPBroadcast.txt)
set(LANVOY_TOOLKIT_DIR "")
if(LANVOY_WINDOWS_TOOLKIT)
    get_filename_component(LANVOY_TOOLKIT_DIR "${LANVOY_WINDOWS_TOOLKIT}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    foreach(file ${LANVOY_TOOLKIT_FILES})
        if(NOT EXISTS ${LANVOY_TOOLKIT_DIR}/${file})
            message(FATAL_ERROR "LANVOY_WINDOWS_TOOLKIT: no ${file} in ${LANVOY_TOOLKIT_DIR}")
        endif()
    endforeach()
endif()
