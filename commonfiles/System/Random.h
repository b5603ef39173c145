// Unpredictable numbers and texts, good enough for nonces and session identifiers. Any thread may call these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

void RandomBytes(std::span<uint8_t> bytes);
uint32_t Random32();
uint32_t RandomRange(uint32_t min, uint32_t max); // both included
std::string RandomString(size_t length);          // ASCII letters and digits
std::string NewGuidText();                        // a version 4 UUID: 8-4-4-4-12 lower-case digits, no braces
