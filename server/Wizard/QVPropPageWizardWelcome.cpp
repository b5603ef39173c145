/*
 * Builds the opening page and paints its illustration in code. DrawPicture lays the links on a
 * transparent image and then calls the device helpers, which share one set of pixel coordinates:
 * server on the left, switch in the middle, three devices on the right. The constructor keeps the
 * image and gives it to a PictureFrame. Moving a device therefore means moving the end of its link
 * too.
 */
#include "Wizard/QVPropPageWizardWelcome.h"

#include "Toolkit/Form.h"

#include <QLabel>
#include <QPainter>

namespace
{

// The picture's frame, in pixels of the page.
constexpr QSize kFrameSize{158, 98};

const QColor kLink(200, 30, 30);
const QColor kCase(70, 80, 95);
const QColor kFace(190, 198, 210);
const QColor kLamp(60, 200, 90);

// The picture is 151 by 98 pixels and the frame 158 by 98, so the drawing is stretched by about 5
// % in width and not in height.
class PictureFrame final : public QWidget
{
public:
    explicit PictureFrame(QImage picture) : m_picture(std::move(picture)) { setFixedSize(kFrameSize); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.drawImage(rect(), m_picture); // scaled, without smoothing
    }

private:
    QImage m_picture;
};

// The case spans x 4 to 34, where the link to the switch begins. Its three slots lie at y 28, 38
// and 48, each with a lamp at its right end.
void DrawServer(QPainter& painter)
{
    painter.setPen(QPen(kCase, 1));
    painter.setBrush(kFace);
    painter.drawRect(4, 22, 30, 58);
    for (int slot = 0; slot < 3; ++slot)
    {
        painter.setBrush(kCase);
        painter.drawRect(8, 28 + slot * 10, 22, 5);
        painter.setBrush(kLamp);
        painter.drawRect(26, 29 + slot * 10, 2, 2);
    }
    painter.setBrush(kCase);
    painter.drawEllipse(QPoint(19, 70), 3, 3);
}

// Spans x 52 to 86, the two ends at which the links meet it. The five ports start at x 56, 62, 68,
// 74 and 80.
void DrawSwitch(QPainter& painter)
{
    painter.setPen(QPen(kCase, 1));
    painter.setBrush(kFace);
    painter.drawRect(52, 44, 34, 12);
    painter.setBrush(kLamp);
    for (int port = 0; port < 5; ++port)
        painter.drawRect(56 + port * 6, 48, 3, 3);
}

// The lens begins at x 110, where the link ends. With top at 10 it covers y 13 to 19, which takes
// in the link's end at y 18.
void DrawBoxCamera(QPainter& painter, int top)
{
    painter.setPen(QPen(kCase, 1));
    painter.setBrush(kFace);
    painter.drawRect(118, top, 24, 12);
    painter.setBrush(kCase);
    painter.drawRect(110, top + 3, 8, 6);
    painter.drawRect(128, top + 12, 3, 5);
}

void DrawDomeCamera(QPainter& painter, int top)
{
    painter.setPen(QPen(kCase, 1));
    painter.setBrush(kFace);
    painter.drawRect(114, top, 28, 4);
    painter.setBrush(QColor(40, 45, 55, 220));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock, so this is
    // the lower half of the ellipse. Its centre is at top + 3: with top at 44, the dome hangs from
    // y 47 to 60, below the plate.
    painter.drawChord(QRect(117, top - 10, 22, 26), 180 * 16, 180 * 16);
}

void DrawEncoder(QPainter& painter, int top)
{
    painter.setPen(QPen(kCase, 1));
    painter.setBrush(kFace);
    painter.drawRect(112, top, 32, 12);
    painter.setBrush(kLamp);
    painter.drawRect(116, top + 4, 3, 3);
    painter.setBrush(kCase);
    for (int input = 0; input < 3; ++input)
        painter.drawEllipse(QPoint(126 + input * 6, top + 6), 2, 2);
}

} // namespace

CQVPropPageWizardWelcome::CQVPropPageWizardWelcome() : m_picture(DrawPicture())
{
    Form form(this);
    form.AddLabel("Cet assistant vous aidera dans les étapes d'installation suivantes :");
    for (const char* step : {"- Configuration du réseau", "- Installation des périphériques", "- Configuration des périphériques",
                             "- Ajout des utilisateurs", "- Paramétrage de l'enregistrement", "- Sauvegarde de la configuration"})
        form.AddLabel(step);
    Form pictureRow = form.AddRow();
    pictureRow.AddStretch();
    pictureRow.Place(MakeChild<PictureFrame>(m_picture), "picture");
    pictureRow.AddStretch();
    form.AddNote("Assurez-vous que l'ordinateur ainsi que les différents périphériques soient correctement connectés au réseau.");
    m_noAdapter = form.AddNote("Aucune interface réseau n'est connectée : l'assistant ne peut pas continuer, car il installe les "
                               "périphériques par le réseau. Branchez un câble réseau ou activez une interface. « Suivant > » "
                               "s'active dès qu'une interface est connectée.",
                               "noAdapter");
    m_noAdapter->setStyleSheet(QStringLiteral("font-weight: bold"));
    // Stays hidden until ShowThatNoAdapterIsConnected asks for it.
    m_noAdapter->hide();
    form.AddStretch();
}

void CQVPropPageWizardWelcome::ShowThatNoAdapterIsConnected(bool shown)
{
    m_noAdapter->setVisible(shown);
}

QImage CQVPropPageWizardWelcome::DrawPicture()
{
    QImage picture(kPictureSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    // The links come first, so that the devices are painted over their ends.
    painter.setPen(QPen(kLink, 2));
    painter.drawLine(34, 50, 52, 50);
    for (const int y : {18, 50, 82})
        painter.drawLine(86, 50, 110, y);

    DrawServer(painter);
    DrawSwitch(painter);
    DrawBoxCamera(painter, 10);
    DrawDomeCamera(painter, 44);
    DrawEncoder(painter, 76);
    return picture;
}
