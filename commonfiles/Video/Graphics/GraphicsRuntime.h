// Qt can only draw text while an application object exists, and only makes one where it finds a display or is told to do without.
// All of this is for the main thread, before other threads start.
#pragma once

#include <memory>

class QGuiApplication;

// Call before making a QApplication: picks the offscreen platform when there is no display and the user chose no platform.
// Answers whether windows will be visible to anybody.
bool ChooseQtPlatform();

// Call after making one, because Qt adopts the user's locale and our numbers never follow it.
void ResetNumericLocale();

// For a program or a test that draws text but has no window: does all of the above, unless an application object exists already.
class GraphicsRuntime
{
public:
    GraphicsRuntime();
    ~GraphicsRuntime();

private:
    std::unique_ptr<QGuiApplication> m_application;
};
