/*
 * Shows and saves the streams of the generic camera, one column each, directly through m_camera. A
 * change of protocol, transport or keep-alive saves and shows the columns again, because the
 * protocol decides whether the two RTSP lists have any choices. The columns count from 0, while
 * the camera's own calls count streams from 1.
 */
#include "Pages/Video/QVDialVideoRTSPAvancee.h"

#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"

namespace
{

// Adds to what the list already holds, so it can be called twice for one list, and selects the
// current value after each addition.
template <class Enum>
void Offer(CQVComboBox& list, std::initializer_list<std::pair<std::string_view, Enum>> items, Enum current)
{
    for (const auto& [text, value] : items)
        list.AddItem(text, static_cast<int64_t>(value));
    list.SelectValue(static_cast<int64_t>(current));
}

template <class Enum>
Enum GetChoice(const CQVComboBox& list, Enum current)
{
    return static_cast<Enum>(list.GetValue(static_cast<int64_t>(current)));
}

} // namespace

CQVDialVideoRTSPAvancee::CQVDialVideoRTSPAvancee(CQVMyApp& app, CQVPeriphHTTPRTSP& camera, CQVGUID stream, QWidget* parent)
    : StreamsDialog(app, camera, stream, parent), m_camera(camera)
{
    for (const int index : {0, 1})
    {
        AddCodec(AddGroup(index, "Image"), index);
        Form network = AddGroup(index, "Réseau");
        // The braces follow the order of TFields. They are also evaluated from left to right,
        // which fixes the order of the rows in the form.
        m_fields[index] = {network.AddNameCombo(Name("protocol", index), "Protocole :", SaveAndShow()),
                           network.AddEdit(Name("request", index), "Requête :"),
                           network.AddNameCombo(Name("transport", index), "Connexion :", SaveAndShow()),
                           network.AddNameCombo(Name("keepAlive", index), "Maintien de la connexion :", SaveAndShow())};
        AddPort(network, index);
    }
    ShowValues();
}

void CQVDialVideoRTSPAvancee::ShowColumn(int index, bool active)
{
    const TFields& fields = m_fields[index];
    const int stream = index + 1;
    const StreamProtocol protocol = m_camera.GetProtocol(stream);
    const bool usesRtsp = active && protocol == StreamProtocol::Rtsp;
    ResetList(fields.protocol, active);
    ResetList(fields.transport, usesRtsp);
    ResetList(fields.keepAlive, usesRtsp);
    EnableField(fields.request, active);
    fields.request->SetText(active ? m_camera.GetRequestUrl(stream) : "");
    if (!active)
        return;

    // MJPEG can have both protocols, other codecs only RTSP. When HTTP is current, the second call
    // below selects it again.
    if (m_camera.GetVideoSettings(index).codec == kCodecMJPEG)
        Offer(*fields.protocol, {{"HTTP", StreamProtocol::Http}}, protocol);
    Offer(*fields.protocol, {{"RTSP", StreamProtocol::Rtsp}}, protocol);
    // Over HTTP the transport and keep-alive lists stay without choices.
    if (!usesRtsp)
        return;

    Offer(*fields.transport,
          {{"RTP/UDP", RtspTransport::Udp},
           {"RTP/TCP", RtspTransport::SeparateTcp},
           {"RTP/RTSP/TCP", RtspTransport::Interleaved},
           {"RTP/RTSP/HTTP", RtspTransport::HttpTunnel}},
          m_camera.GetRtspTransport(stream));
    Offer(*fields.keepAlive,
          {{Translate("Aucun"), RtspKeepAlive::None},
           {"OPTIONS", RtspKeepAlive::Options},
           {"GETPARAMETER", RtspKeepAlive::GetParameter}},
          m_camera.GetRtspKeepAlive(stream));
}

// Only MJPEG travels over HTTP.
void CQVDialVideoRTSPAvancee::SaveColumn(int index, const std::string& chosenCodec)
{
    const TFields& fields = m_fields[index];
    const int stream = index + 1;
    const StreamProtocol protocol = GetChoice(*fields.protocol, m_camera.GetProtocol(stream));
    // The codec just chosen decides, not the one the list was filled for: leaving MJPEG over HTTP
    // for another codec stores RTSP, although the list still says HTTP.
    m_camera.SetProtocol(stream, chosenCodec == kCodecMJPEG ? protocol : StreamProtocol::Rtsp);
    m_camera.SetRequestUrl(stream, fields.request->GetText());
    // This list and the next are empty for a stream over HTTP, so the stored value goes along with
    // the call.
    m_camera.SetRtspTransport(stream, GetChoice(*fields.transport, m_camera.GetRtspTransport(stream)));
    m_camera.SetRtspKeepAlive(stream, GetChoice(*fields.keepAlive, m_camera.GetRtspKeepAlive(stream)));
}
