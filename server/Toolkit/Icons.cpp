/*
 * Draws named pictures out of one SVG sheet and hands them out as QIcons. GetIcon splits a name at
 * '+', checks the parts against the sheet and wraps them in a SheetIcon, which renders them afresh
 * at each paint instead of holding bitmaps. AddNodeIcons walks the table of node kinds and
 * registers an icon made this way under each key. The sheet is parsed once and shared, so the
 * check of a name and the later drawing rely on the same renderer.
 */
#include "Toolkit/Icons.h"

#include "System/Resources.h"
#include "Toolkit/QVTreeObject.h"
#include "Toolkit/Widgets.h"

#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace
{

constexpr int kIconsResource = 100;
constexpr double kGrid = 24;
constexpr double kBadgeSide = 15;
constexpr double kDisabledOpacity = 0.3;

// fromRawData wraps the embedded bytes without copying them. The static parses them on the first
// call, and later calls return the same sheet.
QSvgRenderer& GetSheet()
{
    const auto bytes = FindEmbeddedResource(kIconsResource, "SVG");
    static QSvgRenderer sheet(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes)));
    return sheet;
}

// Draws at whatever size and density is asked.
class SheetIcon final : public QIconEngine
{
public:
    explicit SheetIcon(QStringList parts) : m_parts(std::move(parts)) {}

    // QIcon calls this when a shared icon has to be detached. The names are all that a copy needs,
    // since the drawings stay in the sheet.
    QIconEngine* clone() const override { return MakeChild<SheetIcon>(m_parts); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture(size);
        // A new QPixmap has undefined pixels, which would show around the drawing without this
        // fill.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, picture.rect(), mode, state);
        return picture;
    }

    void paint(QPainter* painter, const QRect& area, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setOpacity(mode == QIcon::Disabled ? kDisabledOpacity : 1);
        const double side = std::min(area.width(), area.height());
        // Keeps the drawing square and centred in an oblong area: in 40 by 24 pixels the side is
        // 24 and the drawing starts 8 pixels from the left.
        painter->translate(QRectF(area).center() - QPointF(side, side) / 2);
        painter->scale(side / kGrid, side / kGrid);
        for (const QString& part : m_parts)
        {
            // Rendering an element into its own bounds leaves it where it stands in the sheet's
            // coordinates; without them Qt would stretch it over the whole target. An element must
            // therefore lie within the square from 0 to 24.
            GetSheet().render(painter, part, GetSheet().boundsOnElement(part));
            // Moves the origin to (9, 9) and shrinks to 15/24 for the next part, which so covers 9
            // to 24 both ways; in a 48 pixel icon it is 30 pixels wide. The changes add up: a
            // third part would sit in the corner of the second.
            painter->translate(kGrid - kBadgeSide, kGrid - kBadgeSide);
            painter->scale(kBadgeSide / kGrid, kBadgeSide / kGrid);
        }
        painter->restore();
    }

private:
    QStringList m_parts;
};

struct NodeIcon
{
    std::string_view icon;
    std::string_view keys;
};

// Keys are separated by exactly one space, because AddNodeIcons keeps the empty pieces of the
// split and would register an empty key.
constexpr NodeIcon kNodeIcons[]{
    {"app", "app"},
    {"home", "mode_basic"},
    {"sliders", "mode_avance config"},
    {"settings", "mode_system"},
    {"folder+camera", "listperiph view_periphs view_videos"},
    {"camera", "periph periph.camera periph.souscamera"},
    {"dome", "periph.souscameraptz periph.cameraptz periph.bosch7000mp"},
    {"server", "periph.server"},
    {"io", "periph.io moduleio.normal moduleio.sp"},
    {"io+search", "choose_io"},
    {"video", "video"},
    {"video+link", "video.linked"},
    {"video+add", "multiflux"},
    {"folder+video", "listvideo"},
    {"video+speaker", "synchroav"},
    {"record", "record"},
    {"picture", "flooter"},
    {"ptz", "ptz ptzselection"},
    {"folder+ptz", "listptzselection"},
    {"preset", "prepos"},
    {"folder+preset", "list_prepos"},
    {"tour", "ronde"},
    {"folder+tour", "rondes"},
    {"camera+preset", "vcam"},
    {"microphone", "audio.normal audio.sip audio.sp"},
    {"speaker", "speaker.normal speaker.sip speaker.sp"},
    {"phone", "sip"},
    {"calendar", "calendar"},
    {"folder+calendar", "listcal"},
    {"network", "network communication"},
    {"user", "user"},
    {"folder+user", "users"},
    {"contact", "contact"},
    {"folder+contact", "listcontact"},
    {"disk", "archivage"},
    {"disk+save", "exportation"},
    {"document", "syslog log"},
    {"alarm", "alarm"},
    {"folder+alarm", "listalarm"},
    {"mail", "mail messagerie"},
    {"mail+warning", "mailalert"},
    {"folder+mail", "listmailalert"},
    {"warning", "alert videoalert"},
    {"folder+warning", "modules listvideoalert"},
    {"phone+alarm", "alarm_central telealert"},
    {"folder+phone", "list_alarm_central listtelealert"},
    {"upload", "ftp_client"},
    {"upload+warning", "ftpalert"},
    {"folder+upload", "list_ftp_client listftpalert"},
    {"automaton", "automate"},
    {"input", "io.vinput"},
    {"folder+input", "listvinputs"},
    {"output", "io.voutput"},
    {"folder+output", "listvoutputs"},
    {"gate", "porte porte.tempo tempocalendrier"},
    {"folder+gate", "portes"},
    {"network+input", "server_tcpnotify tcp_notification_in"},
    {"network+output", "client_tcpnotify client_httpnotify tcp_notification_out http_notification_out"},
    {"analyse", "processing mode_operations keeneo keeneo_camera acic safezone quorvane cif btd axispd"},
    {"folder+analyse", "listacic listsafezone listcif"},
    {"video+analyse", "video_processing"},
    {"plate", "plate plate_management"},
    {"folder+plate", "listplate listlpr listsurvision listplatescenario"},
    {"camera+plate", "lpr lpr_global survision hikvisionlpr vaxtor absys"},
    {"automaton+plate", "platescenario"},
    {"statistics", "stats comptage"},
    {"folder+statistics", "listcomptage"},
    {"screen", "monitor"},
    {"folder+screen", "monitors"},
    {"ticket", "ticket"},
    {"folder+ticket", "listticket"},
    {"area", "area"},
    {"folder+area", "listarea"},
    {"debug", "debug"},
};

} // namespace

QIcon GetIcon(std::string_view name)
{
    const QStringList parts = ToQString(name).split(u'+');
    // One unknown part voids the whole name: a known folder with an unknown badge gives a null
    // icon, not a bare folder.
    const bool known = std::ranges::all_of(parts, [](const QString& part) { return GetSheet().elementExists(part); });
    return known ? QIcon(MakeChild<SheetIcon>(parts)) : QIcon();
}

void AddNodeIcons(CQVTreeObjectManager& manager)
{
    for (const auto& [name, keys] : kNodeIcons)
    {
        const QIcon icon = GetIcon(name);
        for (const QString& key : ToQString(keys).split(u' '))
            manager.AddIcon(FromQString(key), icon);
    }
}
