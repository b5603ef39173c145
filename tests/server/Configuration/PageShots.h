// For the tests of pages: every text of the window is in the table, and its pictures in English, French and German are taken.
#pragma once

#include "support/Windows/Windows.h"

#include <gmock/gmock.h>

inline void CheckShots(QWidget& window, const std::string& name)
{
    EXPECT_THAT(test::FindUntranslatedTexts(window), testing::IsEmpty()) << name;
    for (const char* language : {"EN", "FR", "DE"})
    {
        test::SetLanguage(language);
        test::Screenshot(window, name + "-" + language);
    }
}
