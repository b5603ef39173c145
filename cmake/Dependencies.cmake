# Everything comes from Debian's packages; scripts/setup has the list.

function(tovu_require found what)
    if(NOT ${found})
        message(FATAL_ERROR "${what} was not found. Run scripts/setup to install the missing packages.")
    endif()
endfunction()

find_package(PkgConfig)
tovu_require(PKG_CONFIG_FOUND pkg-config)

# Gives the imported target PkgConfig::<name>.
function(tovu_find_modules name)
    pkg_check_modules(${name} QUIET IMPORTED_TARGET GLOBAL ${ARGN})
    tovu_require(${name}_FOUND "${ARGN}")
endfunction()

tovu_find_modules(OpenSSL openssl)
tovu_find_modules(Curl libcurl)
tovu_find_modules(Alsa alsa)
tovu_find_modules(Jpeg libjpeg)
tovu_find_modules(Png libpng)
tovu_find_modules(FFmpeg libavcodec libavformat libavutil libswscale)

find_package(Qt6 QUIET COMPONENTS Gui Widgets Svg Test)
tovu_require(Qt6_FOUND "Qt 6")

find_program(TOVU_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
tovu_require(TOVU_PYTHON /usr/bin/python3)

if(TOVU_TESTS)
    find_package(GTest QUIET CONFIG)
    tovu_require(GTest_FOUND GoogleTest)
    include(GoogleTest)
endif()
