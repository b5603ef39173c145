// The bytes of one mail, as they follow the DATA command. Pure functions, for any thread.
#pragma once

#include "Network/Protocols/Mail/MailSettings.h"
#include "Network/Protocols/Mail/QVMessage.h"

// For whatever goes into a command or a header, where a line end would begin another.
std::string StripLineEnds(std::string_view text);

std::string_view GetContentType(std::string_view fileName);

// Headers, text and attachments in lines that end with CR LF, leading dots doubled; without the closing ".".
std::string ComposeMail(const CQVMessage& message, const MailSettings& settings, uint64_t time);
