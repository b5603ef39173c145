// The named values that the desktop keeps for the user. The product uses one key: the command lines to run at log-in, each of
// which is an XDG autostart entry (platform/Autostart.h). Nothing is logged. One owner, no lock.
// Used on the thread of its owner alone.
#pragma once

#include "System/QVObject.h"

#include <optional>

class CQVBuffer;

class CQVRegistre : public CQVObject
{
public:
    enum class Key
    {
        Run
    };

    std::string_view GetClassName() const override { return "CQVRegistre"; }

    [[nodiscard]] bool Open(Key key);
    void Close() { m_key.reset(); }

    // All are false while no key is open. A failed ReadString leaves the text alone; a failed ReadBinary empties the buffer.
    [[nodiscard]] bool WriteString(std::string_view name, std::string_view text, bool scrambled = false);
    [[nodiscard]] bool ReadString(std::string_view name, std::string& text, bool scrambled = false) const;
    [[nodiscard]] bool ReadBinary(std::string_view name, CQVBuffer& bytes) const;
    bool DeleteValue(std::string_view name);

    // A path or an argument as it must stand in a command line of the Run key.
    static std::string QuoteArgument(std::string_view argument);

private:
    std::optional<Key> m_key;
};
