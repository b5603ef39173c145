/*
 * Prepares Qt for a program without a window: the constructor picks a platform, then makes the
 * application object, which reads that choice as it starts, and last puts number formatting back
 * to the C locale.
 */
#include "Video/Graphics/GraphicsRuntime.h"

#include <QGuiApplication>
#include <clocale>

bool ChooseQtPlatform()
{
    constexpr const char* kPlatformVariable = "QT_QPA_PLATFORM";
    if (qEnvironmentVariableIsEmpty(kPlatformVariable) && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv(kPlatformVariable, "offscreen");
    // With a display and the variable unset, the value is empty here, hence true.
    return !qgetenv(kPlatformVariable).startsWith("offscreen");
}

void ResetNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

GraphicsRuntime::GraphicsRuntime()
{
    if (QCoreApplication::instance())
        return;

    // Qt keeps references to both.
    static char name[] = "tovu";
    static char* arguments[]{name, nullptr};
    static int argumentCount = 1;
    ChooseQtPlatform();
    m_application = std::make_unique<QGuiApplication>(argumentCount, arguments);
    ResetNumericLocale();
}

GraphicsRuntime::~GraphicsRuntime() = default;
