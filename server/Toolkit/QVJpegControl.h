// The pictures of the configuration pages: a live preview with its overlays, and a button that shows a reference image.
// GUI thread only.
#pragma once

#include "System/Values/QVMask.h"
#include "Video/Graphics/QVGdi.h"

#include <QPushButton>
#include <functional>

// Each Show call composes the whole picture off screen. The surface follows the widget's size, which is at least 320 x 240 unless
// the page says otherwise.
class CQVJpegControl : public QWidget
{
public:
    explicit CQVJpegControl(QWidget* parent = nullptr);

    void ShowImage(const CQVBitmap& image, bool drawFrame = false, bool drawMask = false); // an empty one keeps what was there
    void ShowText(std::string_view text, TColor textColor = kColorWhite, TColor background = kColorBlack, bool drawFrame = false,
                  bool drawMask = false);

    // For the next Show call. The frame is in the widget's pixels.
    void SetMask(const CQVMask& mask) { m_mask.Assign(mask); }
    void SetFrame(const TRect& frame) { m_frame = frame; }

    // Receives presses, moves and releases, for the pages that drag a rectangle.
    void SetMouseHandler(std::function<void(const QMouseEvent&)> handler) { m_onMouse = std::move(handler); }

    std::string_view GetShownText() const { return m_picture.IsValid() ? std::string_view() : m_text; }
    bool HasPicture() const { return m_picture.IsValid(); }
    CQVGdi& GetGdi();             // what is drawn on it appears at the next paint
    TRect GetPictureRect() const; // where the picture lies, in the widget's pixels

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent*) override { Compose(); }

private:
    void Compose();

    CQVGdi m_surface;
    CQVBitmap m_picture; // empty while a text is shown
    std::string m_text;
    TColor m_textColor = kColorWhite;
    TColor m_background = kColorBlack;
    CQVMask m_mask;
    TRect m_frame;
    bool m_drawFrame = false;
    bool m_drawMask = false;
    std::function<void(const QMouseEvent&)> m_onMouse;
};

class CQVButtonRef : public QPushButton
{
public:
    explicit CQVButtonRef(std::string_view frenchCaption = {}, QWidget* parent = nullptr);

    void SetImage(ByteSpan jpeg);                          // bytes that cannot be decoded leave the button empty
    QSize sizeHint() const override { return {160, 138}; } // a 4:3 picture under its caption

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CQVBitmap m_image;
};

// An empty bitmap for bytes that cannot be decoded.
CQVBitmap DecodeJpegOrNothing(ByteSpan jpeg);
