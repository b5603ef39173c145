/*
 * Compares the request texts that the Sony drivers build for PTZ moves and presets, without any
 * camera or network. Each case makes a device from its type code, hands it a move or a position
 * and compares the whole text. The RZ30 wraps binary VISCA commands in a URL, the CS3 sends named
 * hexadecimal values, and the fifth to seventh generations call presets by number. Continuous
 * moves on the two older models depend on the move before, so most tests use a new device for each
 * case. The last tests go the other way and read a position from a reply.
 */
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"
#include "Periphs/PTZ/QVPTZPosition.h"

#include <gtest/gtest.h>

namespace
{

constexpr PeriphType kRZ30 = 0x01080006;
constexpr PeriphType kCS3 = 0x01080005;

// x, y and z are pan, tilt and zoom. For a relative or continuous move they are signed amounts.
// For a centre move x and y are a point in the picture, from 0 to 1000 with 500 in the middle.
struct MoveCase
{
    PeriphType type;
    PTZMoveKind kind;
    int32_t x, y, z;
    std::string_view expected;
};

TPTZMove Move(const MoveCase& c)
{
    return {c.kind, c.x, c.y, c.z};
}

// The CS3 has no PTZ axes of its own, but its generation's texts are what any PTZ model of it sends.
const MoveCase kMoves[] = {
    {kRZ30, PTZMoveKind::Relative, -100, 100, 0, "/command/ptzf.cgi?visca=8101060318140e0c0d0f00060708FF"},
    {kRZ30, PTZMoveKind::Relative, 50, 0, 0, "/command/ptzf.cgi?visca=8101060309070009090000000000FF"},
    {kRZ30, PTZMoveKind::Relative, 0, 0, 100, "/command/ptzf.cgi?visca=8101044700010407FF"},
    {kRZ30, PTZMoveKind::Relative, 50, 0, 100, "/command/ptzf.cgi?visca=8101060309070009090000000000FF"},
    {kRZ30, PTZMoveKind::Relative, 0, 0, 0, "/command/ptzf.cgi?"},
    {kRZ30, PTZMoveKind{3}, 1, 1, 1, ""},
    // VISCA has one byte for a speed and four digits for an amount: beyond the fastest or the limit, they are held there.
    {kRZ30, PTZMoveKind::Relative, 1000, -500, 500, "/command/ptzf.cgi?visca=810106031814010302000f090807FF"},
    {kRZ30, PTZMoveKind::Relative, 0, 0, -20000, "/command/ptzf.cgi?visca=810104470b0f0f0fFF"},
    {kRZ30, PTZMoveKind::Continuous, 0, 0, 1000, "/command/ptzf.cgi?visca=8101040727FF"},
    {kCS3, PTZMoveKind::Relative, -100, 50, 0, "/command/ptzf.cgi?RelativePanTilt=ecdf,33c,10"},
    {kCS3, PTZMoveKind::Relative, 0, 0, 100, "/command/ptzf.cgi?RelativeZoom=147"},
    {kCS3, PTZMoveKind::Relative, 0, 0, -100, "/command/ptzf.cgi?RelativeZoom=feb8"},
    {CQVPeriphSony_V5::kType, PTZMoveKind::Relative, 100, -100, 0, "/command/ptzf.cgi?RelativePanTilt=0660,fc1b,24"},
    {CQVPeriphSony_V5::kType, PTZMoveKind::Relative, 0, 0, -500, "/command/ptzf.cgi?RelativeZoom=c2a0"},
    {CQVPeriphSony_V5::kType, PTZMoveKind::Center, 1000, 0, 0, "/command/ptzf.cgi?AreaZoom=500,-500,0,0"},
    {CQVPeriphSony_V6::kType, PTZMoveKind::Center, 1000, 0, 0, "/command/ptzf.cgi?AreaZoom=750,-750,0,0"},
    {CQVPeriphSony_V6::kType, PTZMoveKind::Center, 499, 500, 0, "/command/ptzf.cgi?AreaZoom=-1,0,0,0"},
    {CQVPeriphSony_V6::kType, PTZMoveKind::Continuous, -5, 7, 0, "/command/ptzf.cgi?ContinuousPanTiltZoom=-5,7,0"},
    {CQVPeriphSony_V6::kType, PTZMoveKind{3}, 1, 1, 1, ""},
    // Amounts beyond any client's range saturate instead of wrapping.
    {CQVPeriphSony_V5::kType, PTZMoveKind::Relative, INT32_MAX, 0, 0, "/command/ptzf.cgi?RelativePanTilt=ffff,0000,24"},
};

// On the RZ30 a relative pan of 50 is half of 4896, so 2448 or hexadecimal 0990, sent one digit to
// a byte as 00 09 09 00. When pan and zoom come together the zoom is left out, and a move of
// nothing gives the bare address. For a centre move on the sixth generation, 499 is one step left
// of the middle: -1 times 1.5, cut to -1.
TEST(SonyPtz, MoveTexts)
{
    for (const MoveCase& c : kMoves)
    {
        // A new device for each row, because a driver may remember its last move and answer the
        // next one differently.
        const auto device = GetDeviceFactory().CreateByType(c.type);
        SCOPED_TRACE(testing::Message() << device->GetClassName() << " " << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(device->BuildPtzMoveRequest(Move(c), nullptr), c.expected);
    }
}

// Pan and zoom are not run together. The first request for a different kind of motion yields the
// stop for the other kind, and asking again yields the motion itself. A new device starts the same
// way, with a zoom stop, so a caller must repeat the move to get it going.
TEST(SonyPtz, ContinuousMovesStopTheZoomBeforePanning)
{
    const struct
    {
        PeriphType type;
        // The texts expected from one device for pan, pan, zoom, zoom, in that order. A pan of 50
        // gives speed 12, half of the fastest, 24.
        std::array<std::string_view, 4> texts;
    } cases[] = {
        {kRZ30, {"visca=8101040700FF", "visca=8101060109070103FF", "visca=8101060100000303FF", "visca=8101040722FF"}},
        {kCS3, {"Move=stop,zoom", "Move=right,12", "Move=stop,motor", "Move=tele,2"}},
    };
    for (const auto& c : cases)
    {
        const auto device = GetDeviceFactory().CreateByType(c.type);
        SCOPED_TRACE(device->GetClassName());
        const TPTZMove pan{PTZMoveKind::Continuous, 50, 0, 0};
        const TPTZMove zoom{PTZMoveKind::Continuous, 0, 0, 30};
        // The same device takes all four moves in turn. The order is the point of the test, so
        // step counts along with it.
        for (size_t step = 0; const TPTZMove& move : {pan, pan, zoom, zoom})
            EXPECT_EQ(device->BuildPtzMoveRequest(move, nullptr), "/command/ptzf.cgi?" + std::string(c.texts[step++]));
    }
}

// The point is turned into pixels from the middle of the picture, so the size has to be known. At
// 640x480, 750 is 250 thousandths right of the middle, which is 160 pixels, and 250 is as far
// above it, which is -120.
TEST(SonyPtz, CentreMoveUsesTheFirstStreamsPicture)
{
    const auto device = GetDeviceFactory().CreateByType(kRZ30);
    // Before CreateObjects there is no stream to take a size from, and the request must come out
    // as zeros rather than fail.
    EXPECT_EQ(device->BuildPtzMoveRequest({PTZMoveKind::Center, 750, 250, 0}, nullptr), "/command/ptzf.cgi?AreaZoom=0,0,0,0");
    device->CreateObjects(true);
    device->GetVideoList(0)->GetHead()->GetSettings().resolutionText = "640x480";
    EXPECT_EQ(device->BuildPtzMoveRequest({PTZMoveKind::Center, 750, 250, 0}, nullptr),
              "/command/ptzf.cgi?AreaZoom=160,-120,0,0");
}

// Lets a table row write a position in one expression and pass it where a CQVPTZPosition is
// wanted.
struct Preset
{
    float pan = 0;
    float tilt = 0;
    float zoom = 0;
    int index = 0;
    std::string_view name = {};

    Preset(float p, float t, float z, int i = 0, std::string_view n = {}) : pan(p), tilt(t), zoom(z), index(i), name(n) {}

    // Writes the fields into the held position at each conversion, so later changes to them are
    // picked up. The reference stays good while this preset or a copy of it lives.
    operator const CQVPTZPosition&() const
    {
        m_position.SetPan(pan);
        m_position.SetTilt(tilt);
        m_position.SetZoom(zoom);
        m_position.SetIndex(index);
        m_position.SetName(name);
        return m_position;
    }

private:
    // Shared, so that a preset can be copied into a table: copies refer to one position and keep
    // it alive together. It must stay declared before the reference below, which is bound to it.
    std::shared_ptr<CQVPTZPosition> m_holder = std::make_shared<CQVPTZPosition>();
    CQVPTZPosition& m_position = *m_holder;
};

TEST(SonyPtz, GotoTexts)
{
    // The RZ30 sends two VISCA commands, one for pan and tilt and one for zoom. 4896 is
    // hexadecimal 1320, and -4896 is ece0 in 16 bits. Its pan is held within 4896 either way and
    // its tilt at 1656 upwards, and a value that is not a number goes as 0. The newer generations
    // ignore the coordinates and call the preset's index plus one, so index -1 calls 0.
    const struct
    {
        PeriphType type;
        Preset preset;
        int speed;
        std::string_view expected;
    } cases[] = {
        {kRZ30, Preset(4896, 1656, 16384), 100,
         "/command/ptzf.cgi?visca=810106020102000e0103020000060708FF&visca=8101044704000000FF"},
        // A negative position is the camera's own 16-bit value.
        {kRZ30, Preset(-4896, 0, 0), 100, "/command/ptzf.cgi?visca=810106020102000e0e0c0e0000000000FF&visca=8101044700000000FF"},
        {kCS3, Preset(4896, -1656, 16384), 100, "/command/ptzf.cgi?AbsolutePanTilt=1320,f988,18&AbsoluteZoom=4000"},
        // A position that no camera reaches goes as the nearest that this one does, never as the low bits of its number.
        {kRZ30, Preset(-2147483.75f, 1e20f, -5), 100,
         "/command/ptzf.cgi?visca=810106020102000e0e0c0e0000060708FF&visca=8101044700000000FF"},
        {kRZ30, Preset(70000, NAN, 1e9f), 100,
         "/command/ptzf.cgi?visca=810106020102000e0103020000000000FF&visca=81010447070f0f0fFF"},
        {kCS3, Preset(-70000, 40000, 65536 + 5), 100, "/command/ptzf.cgi?AbsolutePanTilt=8001,7fff,18&AbsoluteZoom=7fff"},
        {CQVPeriphSony_V5::kType, Preset(0, 0, 0, 0), 100, "/command/presetposition.cgi?PresetCall=1,24"},
        {CQVPeriphSony_V6::kType, Preset(0, 0, 0, 0), 10, "/command/presetposition.cgi?PresetCall=1,2"},
        {CQVPeriphSony_V7::kType, Preset(0, 0, 0, -1), 3, "/command/presetposition.cgi?PresetCall=0,0"},
        {CQVPeriphSony_V6::kType, Preset(NAN, INFINITY, -INFINITY), 100, "/command/presetposition.cgi?PresetCall=1,24"},
    };
    for (const auto& c : cases)
    {
        const auto device = GetDeviceFactory().CreateByType(c.type);
        SCOPED_TRACE(device->GetClassName());
        // The speed is scaled from 100 to 24 and cut to a whole number: 100 gives 24, 10 gives 2
        // and 3 gives 0. The CS3 writes it in hexadecimal, so 24 appears as 18.
        EXPECT_EQ(device->BuildPtzGotoRequest(c.preset, c.speed, nullptr), c.expected);
    }
}

TEST(SonyPtz, PresetsKeptInTheCameraByNumber)
{
    const auto device = GetDeviceFactory().CreateByType(CQVPeriphSony_V6::kType);
    // The camera counts presets from 1, so index 2 is its preset 3. Setting and removing have to
    // agree on this, or a removal would clear the neighbour.
    EXPECT_EQ(device->BuildPtzSetPresetRequest(Preset(0, 0, 0, 2, "Entrée nord")),
              "/command/presetposition.cgi?PresetSet=3,Entr%e9e%20nord,off");
    EXPECT_EQ(device->BuildPtzRemovePresetRequest(Preset(0, 0, 0, 2)), "/command/presetposition.cgi?PresetClear=3");
    // 30 characters, then an escape that would end past the 32nd: the name ends before it.
    const std::string name = std::string(30, 'a') + " b";
    // The space would take three characters, as %20, and end at 33. The name stops there for good:
    // the b after it would have fitted but is dropped as well.
    EXPECT_EQ(device->BuildPtzSetPresetRequest(Preset(0, 0, 0, 0, name)),
              "/command/presetposition.cgi?PresetSet=1," + std::string(30, 'a') + ",off");
}

// A position read from the camera must send it back to the same place. The reply holds 16-bit
// values in hexadecimal: 1320 is 4896, while e1a0 is 57760, which is read as -7776. Going back,
// leading zeros are dropped, so 0678 returns as 678.
TEST(SonyPtz, PositionReadBackAndGotoRoundTrip)
{
    const struct
    {
        PeriphType type;
        std::string_view reply;
        std::array<float, 3> position;
        std::string_view gotoText;
    } cases[] = {
        {kCS3,
         "AbsolutePTZF=1320,0678,4000,0000",
         {4896, 1656, 16384},
         "/command/ptzf.cgi?AbsolutePanTilt=1320,678,18&AbsoluteZoom=4000"},
        {kCS3, "AbsolutePTZF=e1a0,0000,0000,", {-7776, 0, 0}, "/command/ptzf.cgi?AbsolutePanTilt=e1a0,0,18&AbsoluteZoom=0"},
    };
    for (const auto& c : cases)
    {
        const auto device = GetDeviceFactory().CreateByType(c.type);
        EXPECT_EQ(device->BuildPtzPositionRequest(nullptr), "/command/inquiry.cgi?inq=ptzf");
        CQVPTZPosition read;
        device->ReadPtzPositionReply(c.reply, read);
        ASSERT_TRUE(read.IsValid()) << c.reply;
        EXPECT_EQ((std::array{read.GetPan(), read.GetTilt(), read.GetZoom()}), c.position);
        EXPECT_EQ(device->BuildPtzGotoRequest(read, 100, nullptr), c.gotoText);
    }
}

// A value counts when it has exactly four hexadecimal digits and a comma after it, the third one
// included. So "e1a0,0000,0000" is refused, though the same text with a closing comma is accepted
// above: without the comma a reply cut short could pass for a whole one.
TEST(SonyPtz, PositionRepliesThatAreNotWholeLeaveThePresetInvalid)
{
    const auto device = GetDeviceFactory().CreateByType(kCS3);
    for (const std::string_view reply : {"AbsolutePTZF=e1a0,0000,0000", "AbsolutePTZF=1320,06789,4000,", "PTZF=1,2,3,",
                                         "AbsolutePTZF=13,0678,4000,", "AbsolutePTZF=zz20,0678,4000,", "AbsolutePTZF="})
    {
        // A new position for each reply, so none is judged by what an earlier one left behind.
        CQVPTZPosition read;
        device->ReadPtzPositionReply(reply, read);
        EXPECT_FALSE(read.IsValid()) << reply;
    }
}

} // namespace
