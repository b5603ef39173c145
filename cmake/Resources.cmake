# Builds files into every program that uses <name>, where FindEmbeddedResource and CQVBuffer::LoadResource find them:
#
#   tovu_resources(<name>  <number> <type> <file>  <number> <type> <file> ...)
#
# A file is relative to the calling folder, or is the absolute path of something generated there.
function(tovu_resources name)
    set(arguments)
    set(files)
    set(rest ${ARGN})
    while(rest)
        list(POP_FRONT rest number type file)
        cmake_path(ABSOLUTE_PATH file)
        list(APPEND arguments "${number}:${type}:${file}")
        list(APPEND files "${file}")
    endwhile()

    set(script "${PROJECT_SOURCE_DIR}/cmake/embed_resources.py")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    add_custom_command(OUTPUT "${source}" COMMAND ${TOVU_PYTHON} "${script}" "${source}" ${arguments}
        DEPENDS "${script}" ${files} VERBATIM)

    # Nothing refers to the object by name, so the linker would leave it behind in a static library.
    add_library(${name}_object OBJECT "${source}")
    target_include_directories(${name}_object PRIVATE "${PROJECT_SOURCE_DIR}/commonfiles")
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE $<TARGET_OBJECTS:${name}_object> system)
    add_dependencies(${name} ${name}_object)
endfunction()
