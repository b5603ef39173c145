// Settings as the bytes that they are stored in: a config.tvx and an XML copy that hold only what one object writes, with the
// cursor in a branch of its own, and the copies of those bytes kept under tests/fixtures/settings. Comparing with a kept copy
// shows any change of key order, key name, type or value in the stored files. One thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CQVConfigFile;
class CQVTVX;

namespace test
{

// Empty when the file cannot be written.
std::string TreeFileBytes(const std::function<void(CQVTVX&)>& save);
std::string XmlFileBytes(const std::function<void(CQVConfigFile&)>& save);

// Reads bytes that TreeFileBytes gave, with the cursor where `save` had it; false when they cannot be read.
[[nodiscard]] bool LoadTreeFileBytes(const std::string& bytes, const std::function<void(CQVTVX&)>& load);

// The kept copy of that name. With TOVU_WRITE_FIXTURES=1 in the environment it is first written from `bytes`: for a change of
// format that is meant, never to make a test pass.
std::string SettingsFixture(std::string_view name, const std::string& bytes);

} // namespace test
