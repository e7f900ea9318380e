# The Windows application build. Where the Qt for Windows and the compiler's runtime DLLs are
# (for deploying and for running tests under wine):
get_filename_component(LANVOY_QT_PREFIX "${Qt6_DIR}/../../.." ABSOLUTE)
set(LANVOY_MINGW_RUNTIME_DIRS /usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

# nlohmann-json's headers come from the build machine, without the rest of its include folder
# (which holds Linux headers).
find_path(LANVOY_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(LANVOY_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${LANVOY_THIRD_PARTY_INCLUDE})
file(CREATE_LINK ${LANVOY_NLOHMANN_JSON_INCLUDE}/nlohmann ${LANVOY_THIRD_PARTY_INCLUDE}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${LANVOY_THIRD_PARTY_INCLUDE})

# The packages (cmake/WindowsDeploy.cmake), which the tests under wine look into.
set(LANVOY_WINDOWS_ARCHIVE ${CMAKE_BINARY_DIR}/lanvoy-${PROJECT_VERSION}-windows-x64.zip)
set(LANVOY_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/lanvoy-${PROJECT_VERSION}-setup.exe)

