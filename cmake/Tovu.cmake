# How an area is declared. An area is a folder with a CMakeLists.txt that holds one of:
#
#   tovu_library(<name> ...)   a static library
#   tovu_program(<name> ...)   a program, in bin/
#   tovu_test(<name> ...)      a GoogleTest program; each of its tests is one CTest test
#   tovu_bench(<name> ...)     a benchmark program, in bin/; never run by the tests
#
# All four take:
#   USES <targets>           what the area's headers use
#   PRIVATE_USES <targets>   what only its sources use (PkgConfig::FFmpeg, PkgConfig::OpenSSL, Qt6::Gui, ...)
#   SOURCES <files>          by default every source below the folder, less the folders that are areas themselves
#   NATIVE_TEXT              literals stay UTF-8 (platform, monitor); otherwise they are Windows-1252
#   WIDGETS                  window code: links Qt Widgets and runs moc

# Adds every area found below the given top-level folders.
function(tovu_add_areas)
    foreach(root IN LISTS ARGN)
        file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt")
        foreach(list IN LISTS lists)
            cmake_path(GET list PARENT_PATH area)
            add_subdirectory("${area}")
        endforeach()
    endforeach()
endfunction()

function(_tovu_area_sources result)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" *.cpp *.h)
    file(GLOB_RECURSE lists RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH inner_area)
        if(inner_area)
            list(FILTER sources EXCLUDE REGEX "^${inner_area}/")
        endif()
    endforeach()
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

function(_tovu_set_text target native)
    if(native)
        target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    else()
        target_compile_options(${target} PRIVATE -fexec-charset=CP1252)
        target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
        target_include_directories(${target} PRIVATE
            "${PROJECT_SOURCE_DIR}" "${PROJECT_SOURCE_DIR}/commonfiles" "${PROJECT_SOURCE_DIR}/server")
    endif()
endfunction()

# One precompiled header for each mix of text, widgets and tests. None holds a header of ours, so they are never stale.
function(_tovu_add_precompiled_header name native widgets test)
    add_library(${name} OBJECT EXCLUDE_FROM_ALL "${PROJECT_BINARY_DIR}/empty.cpp")
    _tovu_set_text(${name} ${native})
    target_precompile_headers(${name} PRIVATE
        <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque> <functional> <list> <map>
        <memory> <mutex> <optional> <set> <span> <string> <string_view> <thread> <unordered_map> <utility> <variant> <vector>)
    if(widgets)
        target_link_libraries(${name} PRIVATE Qt6::Widgets)
        target_precompile_headers(${name} PRIVATE
            <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QDialog> <QFormLayout> <QGroupBox> <QLabel> <QLineEdit>
            <QPainter> <QPushButton> <QRadioButton> <QTimer> <QTreeWidget>)
    endif()
    if(test)
        target_compile_options(${name} PRIVATE -O0)
        target_link_libraries(${name} PRIVATE GTest::gmock)
        target_precompile_headers(${name} PRIVATE <filesystem> <fstream> <gmock/gmock.h> <gtest/gtest.h>)
    endif()
endfunction()

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/empty.cpp" CONTENT "")
_tovu_add_precompiled_header(pch FALSE FALSE FALSE)
_tovu_add_precompiled_header(pch_native TRUE FALSE FALSE)
_tovu_add_precompiled_header(pch_widgets FALSE TRUE FALSE)
if(TOVU_TESTS)
    _tovu_add_precompiled_header(pch_test FALSE FALSE TRUE)
    _tovu_add_precompiled_header(pch_native_test TRUE FALSE TRUE)
    _tovu_add_precompiled_header(pch_widgets_test FALSE TRUE TRUE)
endif()

function(_tovu_use_precompiled_header target native widgets test)
    set(name pch)
    foreach(trait native widgets test)
        if(${${trait}})
            string(APPEND name _${trait})
        endif()
    endforeach()
    target_precompile_headers(${target} REUSE_FROM ${name})
endfunction()

function(_tovu_configure target)
    cmake_parse_arguments(arg "NATIVE_TEXT;WIDGETS;TEST" "" "USES;PRIVATE_USES;SOURCES" ${ARGN})
    if(NOT arg_SOURCES)
        _tovu_area_sources(arg_SOURCES)
    endif()
    if(NOT arg_SOURCES)
        set(arg_SOURCES CMakeLists.txt) # CMake refuses a target with no file, and a new area starts empty
    endif()
    target_sources(${target} PRIVATE ${arg_SOURCES})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${target} PUBLIC ${arg_USES} PRIVATE ${arg_PRIVATE_USES})
    _tovu_set_text(${target} ${arg_NATIVE_TEXT})
    if(arg_WIDGETS)
        target_link_libraries(${target} PUBLIC Qt6::Widgets)
        set_target_properties(${target} PROPERTIES AUTOMOC ON AUTOGEN_ORIGIN_DEPENDS OFF)
        if(arg_TEST)
            target_link_libraries(${target} PUBLIC Qt6::Test)
        endif()
    endif()
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
        target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    endif()
    # Tests spend their time in the product, not in their own code, and they compile three times faster unoptimised.
    if(arg_TEST)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    _tovu_use_precompiled_header(${target} ${arg_NATIVE_TEXT} ${arg_WIDGETS} ${arg_TEST})
endfunction()

function(tovu_library name)
    add_library(${name} STATIC)
    set_target_properties(${name} PROPERTIES OPTIMIZE_DEPENDENCIES ON)
    _tovu_configure(${name} ${ARGN})
endfunction()

function(tovu_program name)
    add_executable(${name})
    _tovu_configure(${name} ${ARGN})
endfunction()

function(tovu_bench name)
    tovu_program(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE test_support)
endfunction()

# A test that takes longer than its time-out is taken for one that hangs. The sanitizers run the code several times slower, and
# the longest tables of simulated sessions with it: their time-out grows with them, so that only a hang reaches it.
if(TOVU_SANITIZE)
    set(TOVU_TEST_TIMEOUT 900)
else()
    set(TOVU_TEST_TIMEOUT 300)
endif()

function(tovu_test name)
    tovu_program(${name} TEST ${ARGN})
    target_link_libraries(${name} PRIVATE test_main test_support)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
                         PROPERTIES TIMEOUT ${TOVU_TEST_TIMEOUT})
endfunction()
