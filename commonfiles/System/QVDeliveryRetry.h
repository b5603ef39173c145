// How an alert channel (mail, FTP uploads, HTTP and TCP notifications) keeps the alert in hand while its peer cannot be reached:
// it tries again at the pace of CQVRetryPace for up to ten minutes from the first failure, and then gives the alert up. A peer
// that was reached and refused has refused for good. An alert that is given up either way leaves one record in the event journal.
// A peer that was sent the whole alert and did not answer in time may be slow rather than away: such an alert is sent once more
// at most, and then counted as delivered with a warning. A channel whose peer must acknowledge each alert, as a receiving
// centre does, counts such silence as a peer that could not be reached, and may let its peer refuse a few times before it
// gives up (SetRefusalLimit).
//
// An attempt that the stop of the channel's thread cut short says nothing of its peer: unless it was answered, the alert stays
// in hand as it was, with nothing counted and no attempt announced, and the channel says at its stop that it kept one.
//
// A value for the channel's thread alone. The pace belongs to the peer rather than to one alert, so it runs on from one alert to
// the next and starts again from its first pause only after a delivery.
#pragma once

#include "System/QVRetryPace.h"
#include "System/QVTimeout.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

class CQVDeliveryRetry
{
public:
    static constexpr uint32_t kGiveUpMs = 10 * 60'000;

    enum class Outcome
    {
        Delivered,
        Unreachable, // no connection, a time-out, a lost connection or a temporary refusal: worth another attempt
        Unanswered,  // sent whole, with no answer in time: the peer may have carried it out, so it gets one more attempt at most
        Refused
    };

    struct TReason;

    // `logCategory` is that of the diagnostic log; `channel` names the channel in the journal, as "mail" or "FTP".
    CQVDeliveryRetry(std::string_view logCategory, std::string_view channel) : m_logCategory(logCategory), m_channel(channel) {}

    // Whether the alert in hand may be tried now, and else how long it still waits on the platform's clock.
    bool IsDue() const { return m_pause.IsExpired(); }
    uint32_t GetRemaining() const { return m_pause.GetRemaining(); }

    // After an attempt at the alert that `alert` names, made to `target` (its peer, as "host:port"): true when it stays in hand
    // for another attempt. `detail` says more of a refusal, as an HTTP status; the journal and the warning give it.
    [[nodiscard]] bool KeepsAfter(Outcome outcome, std::string_view alert, std::string_view target, std::string_view detail = {});

    // Forgets the alert in hand without a record, as at a new start.
    void Forget();

    // How many refusals of one alert end it; 1 unless set. The attempts after a refusal keep the pace and the ten minutes.
    void SetRefusalLimit(int refusals) { m_refusalLimit = std::max(refusals, 1); }

private:
    void EndAlert();
    std::string CountRefusals(std::string_view detail, std::string_view attempts) const;
    void ReportLost(std::string_view alert, std::string_view target, const TReason& reason, std::string_view journalDetail,
                    std::string_view logDetail) const;

    const std::string_view m_logCategory;
    const std::string_view m_channel;
    CQVRetryPace m_pace;
    CQVTimeout m_pause;
    std::optional<CQVTimeout> m_giveUp; // from the first failure of the alert in hand
    bool m_sentUnanswered = false;      // the alert in hand has been sent whole once, and its answer never came
    int m_refusalLimit = 1;
    int m_refusals = 0; // of the alert in hand
};
