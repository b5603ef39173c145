// Who a listener lets in before a peer has proven who it is, and who gives way when it is full: the rule that both programs'
// listeners follow, with their own caps, deadlines and texts around it.
//
// Peers count by address group (one IPv4 address, or one /64 of IPv6), so that the addresses of one network are one peer. A
// group weighs the connections that it holds that may give way, and what it has lately had ended for proving nothing
// (displaced, out of time, or refused at the cap of its address): one for each, a weight that halves every kPenaltyHalfLifeMs.
// Where peers log in, a refusal on a full listener, or a login that its listener refused, only marks the group: no lone peer
// for a half-life, and an eighth of a connection at most however often it comes back, less than any address that has lately
// had a connection ended: the one says that there was no room, the other is the login throttle's to answer, and both come at
// the pace of the peer's tries, while the deadline weighs the flood's connections that hold the listener once each. A
// newcomer that takes the place of a connection of its own address costs that address nothing: most often it is a client
// that closed its last connection to open the next one before the listener saw the end. A full listener makes room from the
// heaviest group, by its quietest connection, a login that waits its turn in the password delay last; the only connection of
// an address that has lost none lately never gives way while it logs in. Where only lone addresses hold the listener, a lone
// newcomer takes the place of the quietest connection that has proven itself and that the listener lets go anyway. So a flood
// makes room from its own connections, however many addresses it comes from, and a client that takes its time to log in keeps its
// place. An address that holds its cap of connections that have not proven themselves makes room for a newcomer of its own from
// its quietest, so that a client behind the router of a guesser still gets in and the guesser gains nothing.
//
// Where peers have no password (PeerProof::Message) what they deliver is all they prove: no cap of one address, every
// connection may give way, a newcomer from the heaviest group is refused as it comes, each refusal weighing one, since no
// deadline weighs the connections that deliver nothing, and where only lone addresses hold the listener a lone newcomer makes
// the quietest of them all give way.
//
// A value that its listener asks on one thread, so it has no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace platform
{

// The group of addresses that counts as one peer: an IPv4 address as it is, an IPv6 address by its first 64 bits (the network
// that one site or one subscriber gets), an IPv4 address written as IPv6 as that IPv4 address.
std::string AddressGroup(std::string_view address);

// How a listener's peers prove themselves.
enum class PeerProof
{
    Login,  // with a login, or a whole request, within a deadline
    Message // with whole messages, whenever they come: their peers have no password
};

class AdmissionRule
{
public:
    // What an address has had ended for proving nothing weighs half as much after this.
    static constexpr int64_t kPenaltyHalfLifeMs = 10'000;

    struct Limits
    {
        size_t connections = 0; // open at once on the listener
        size_t perAddress = 0;  // from one address group that have not proven themselves, where peers log in
    };

    enum class Verdict
    {
        Admit,
        Displace, // admit, once the chosen connection has made room
        Refuse
    };

    enum class Cap
    {
        None,
        Address, // the newcomer's address holds its cap
        Listener // the listener holds its cap
    };

    // An open connection that may give way: one that has not proven itself, or one that the listener lets go anyway.
    struct Occupant
    {
        std::string_view group;
        int64_t quietSinceMs = 0;    // its last sign of life, on the platform's ticks
        bool waitingForTurn = false; // its login has come and waits for its answer
        bool proven = false;         // it has logged in: it may give way on a full listener, never for the cap of its address
    };

    // An open connection as its listener sees it: all of them count toward the listener's cap, those that have not proven
    // themselves toward the cap of their address, and those that may give way are its occupants.
    struct Seat
    {
        std::string_view group;
        int64_t quietSinceMs = 0;
        bool waitingForTurn = false;
        bool proven = false;
        bool mayGiveWay = true; // always, for one that has not proven itself
    };

    struct Judgement
    {
        Verdict verdict = Verdict::Admit;
        size_t victim = 0; // for Displace, the index in the occupants
        Cap cap = Cap::None;
        // The first of a run of refusals or displacements of its kind (of its address, for the cap of an address), which its
        // listener says once: the run lasts until a connection is let in without either.
        bool beginsEpisode = false;
    };

    AdmissionRule(Limits limits, PeerProof proof) : m_limits(limits), m_proof(proof) {}

    const Limits& GetLimits() const { return m_limits; }
    PeerProof GetProof() const { return m_proof; }

    // What becomes of one more connection of `group` beside the `open` ones, `unprovenFromGroup` of which come from that group
    // and have not proven themselves, and of which `occupants` may give way. A refusal at the cap of an address weighs on the
    // newcomer's group, and one on a full listener marks it, or weighs on it where peers have no password; a displacement on a
    // full listener weighs on the group of the one that gives way, unless that is the newcomer's own.
    [[nodiscard]] Judgement Judge(std::string_view group, size_t open, size_t unprovenFromGroup,
                                  std::span<const Occupant> occupants, int64_t nowMs);

    // The same, from every open connection of the listener; a victim is an index in `seats`. Every listener of both programs
    // asks this one, so that what counts toward which cap, and who may give way, is judged in one place.
    [[nodiscard]] Judgement JudgeSeats(std::string_view group, std::span<const Seat> seats, int64_t nowMs);

    // A connection of `group` was ended for proving nothing.
    void Penalise(std::string_view group, int64_t nowMs);
    // A login of `group` was refused: it marks the group as a refusal on a full listener does.
    void MarkRefused(std::string_view group, int64_t nowMs);
    double GetPenalty(std::string_view group, int64_t nowMs) const;

private:
    Judgement JudgeAtAddressCap(std::string_view group, std::span<const Occupant> occupants, int64_t nowMs);
    Judgement JudgeWhenFull(std::string_view group, std::span<const Occupant> occupants, int64_t nowMs);

    Limits m_limits;
    PeerProof m_proof;

    // The runs under way: the listener's refusals, its displacements, and the addresses at their cap.
    bool m_refusingAll = false;
    bool m_displacing = false;
    std::map<std::string, Verdict, std::less<>> m_addressesAtCap;

    struct Penalty
    {
        double weight = 0;
        int64_t atMs = 0;
        bool marked = false; // refused: no lone peer for a half-life from markedAtMs
        int64_t markedAtMs = 0;
    };
    // The penalty of `group`, decayed to `nowMs`.
    Penalty& Remembered(std::string_view group, int64_t nowMs);
    static bool IsMarked(const Penalty& penalty, int64_t nowMs);
    std::map<std::string, Penalty, std::less<>> m_penalties;
};

} // namespace platform
