# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread and
# std::mutex exist). Test programs run through wine.
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LANVOY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LANVOY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LANVOY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LANVOY_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LANVOY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the runtime needs goes into each .exe, so wine (or a bare Windows) finds no DLL missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wide-character entry points and no min/max macros, for every target alike.
set(LANVOY_WINDOWS_DEFINES "-DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0A00")
set(CMAKE_C_FLAGS_INIT "${LANVOY_WINDOWS_DEFINES}")
set(CMAKE_CXX_FLAGS_INIT "${LANVOY_WINDOWS_DEFINES}")

# Test programs run through wine (the prefix is whatever WINEPREFIX names).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
