// Lets a field take 0 to 65535, or nothing. The field owns it. GUI thread only.
#pragma once

#include <QValidator>

class PortValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& text, int& /*position*/) const override
    {
        bool fits = false;
        text.toUShort(&fits);
        return fits || text.isEmpty() ? Acceptable : Invalid;
    }
};
