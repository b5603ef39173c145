// A borderless picture with the version and a web link. It is the about window, which any click closes, and the splash window,
// which stays while the application starts on the thread "CQVAboutDialog". Nothing in that start may create a widget.
#pragma once

#include "System/Thread/QVThread.h"
#include "Toolkit/QVDialog.h"
#include "Video/QVColor.h"

#include <QElapsedTimer>
#include <atomic>

class CQVAboutDialog : public CQVDialog
{
public:
    enum class Mode
    {
        About,
        Loading
    };

    struct TItem
    {
        bool visible = true;
        std::string text;
        TColor color = kColorBlack;
        QPoint position; // of the top left corner, unless the text would then leave the picture
    };

    struct TLook
    {
        bool rounded = true;
        TItem title{.text = {}, .position = {100, 180}}; // the application's name
        int titleHeight = 48;
        TItem version{.text = {}, .position = {335, 230}}; // the application's version
        TItem link{.text = {}, .position = {270, 270}};
        bool closeBoxVisible = true;
        TColor closeBoxColor = kColorBlack;
    };

    explicit CQVAboutDialog(QWidget* parent = nullptr);

    // Before it is shown. The picture is an embedded SVG resource; `arguments` go to CQVApp::Start.
    void Setup(int pictureResource, Mode mode, std::vector<std::string> arguments = {});
    TLook& GetLook() { return m_look; }

    bool GetLoadResult() const { return m_loadResult; }

    void done(int result) override;

protected:
    virtual std::string GetStatusText() const { return {}; }
    bool IsLoading() const { return m_mode == Mode::Loading; }

    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool Load();
    void OnTimer();
    QRect Locate(const TItem& item, const QFont& font) const;
    QRect GetLinkRect() const;
    QRect GetCloseBox() const { return {width() - 26, 10, 16, 16}; }
    void DrawItem(QPainter& painter, const TItem& item, const QFont& font) const;
    void DrawCloseBox(QPainter& painter) const;

    TLook m_look;
    QByteArray m_picture;
    Mode m_mode = Mode::About;
    std::vector<std::string> m_arguments;
    bool m_highlight = false;
    QElapsedTimer m_shownFor;
    std::atomic<bool> m_loadResult = false;
    std::atomic<bool> m_loaded = false;
    CQVThread m_loader{"CQVAboutDialog", [this] { return Load(); }}; // last, so that it stops first
};
