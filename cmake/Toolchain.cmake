# Compiler and linker settings that every target shares.

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 12)
    message(FATAL_ERROR "GCC 12 or later is needed; found ${CMAKE_CXX_COMPILER_VERSION}. Run scripts/setup on Debian 12.")
endif()

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

# Debian's Qt demands -fPIC, and a precompiled header only serves code built with the same model.
add_compile_options(-fPIC -fno-semantic-interposition -Wall -Wextra -Wno-missing-field-initializers)
# GCC 12 reports overlapping copies and overflows that do not exist inside optimised std::string code (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict)
endif()
if(TOVU_WERROR)
    add_compile_options(-Werror)
endif()
add_link_options(LINKER:--as-needed)

if(TOVU_SANITIZE)
    # Instrumented code makes the flow analysis behind this warning unreliable.
    add_compile_options(-fsanitize=${TOVU_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized)
    add_link_options(-fsanitize=${TOVU_SANITIZE})
endif()

if(TOVU_FUZZ)
    add_compile_options(-fsanitize-coverage=trace-pc,trace-cmp)
endif()

find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
    add_link_options(-fuse-ld=mold)
endif()

# These settings let several checkouts share one cache, precompiled headers included.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1 CCACHE_INODECACHE=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
endif()

# A release build lays the functions that recording runs side by side at the front of the code, in the order that the
# given list names them (scripts/hot-functions makes it from a profile): every camera thread wakes 25 times a second with
# cold caches, and the server recording 16 cameras spends about 5 % less CPU with them together than spread over the program.
# This needs each function in a section of its own (the release preset's -ffunction-sections) and lld, whose symbol
# order mold lacks; a name that the code no longer has is passed over.
find_program(LLD_PROGRAM ld.lld)
function(tovu_order_functions target list)
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Release")
        return()
    endif()
    if(NOT LLD_PROGRAM)
        message(WARNING "ld.lld is missing, so ${target} is linked without its function order. Run scripts/setup.")
        return()
    endif()
    set(list "${PROJECT_SOURCE_DIR}/${list}")
    target_link_options(${target} PRIVATE -fuse-ld=lld LINKER:--symbol-ordering-file=${list} LINKER:--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${list}")
endfunction()
