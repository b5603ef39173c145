// The server's splash and about window. Used on the GUI thread alone, like every window.
#pragma once

#include "App/QVMyApp.h"
#include "System/Config/Setup.h"
#include "Toolkit/QVAboutDialog.h"

class CQVMyAboutDialog : public CQVAboutDialog
{
public:
    static constexpr int kPictureResource = 530;
    static constexpr QPoint kBannerText{14, 241}; // inside the light band of the picture
    static constexpr TColor kBannerColor = MakeColor(34, 56, 79);

    explicit CQVMyAboutDialog(const CQVMyApp& app, QWidget* parent = nullptr) : CQVAboutDialog(parent), m_app(app) {}

    void Setup(bool loading, std::vector<std::string> arguments = {})
    {
        CQVAboutDialog::Setup(kPictureResource, loading ? Mode::Loading : Mode::About, std::move(arguments));
        // The picture has its own title and close mark.
        TLook& look = GetLook();
        look.rounded = look.title.visible = look.closeBoxVisible = false;
        look.version = {.text = DescribeBuild(), .color = kBannerColor, .position = kBannerText};
        look.link.color = kColorWhite;
        look.link.text = GetSetupValue("About", "Link");
    }

    std::string DescribeBuild() const; // name, version and the day the program was built

protected:
    std::string GetStatusText() const override { return IsLoading() ? m_app.GetStatusText() : std::string(); }

private:
    const CQVMyApp& m_app;
};
