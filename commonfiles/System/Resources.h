// Files built into the program by tovu_resources (cmake/Resources.cmake). They register before main starts and never change, so
// any thread may look them up.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Empty when the program holds no such resource.
std::span<const uint8_t> FindEmbeddedResource(int id, std::string_view type);

// For the generated sources. The type and the bytes must last as long as the program.
bool RegisterEmbeddedResource(int id, std::string_view type, std::span<const uint8_t> bytes);
