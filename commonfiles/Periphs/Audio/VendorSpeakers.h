// The talk-back of each camera family. The senders only say what to request and how to frame the sound, in whatever coding the
// settings name. The sinks are read by another object of the device: its RTSP stream or its SIP call.
// Any thread may push sound into a sink; a sender and a sink's reader run on their streams' threads.
#pragma once

#include "Periphs/Audio/QVAudioSpeakerHTTP.h"
#include "System/Buffer/QVRotateBuffer.h"

// Besides the opening request, this sender has its own Connect and SendChunk. The two members
// below live as long as the object, so what one of these calls leaves in them is still there for
// the next.
class CQVAudioSpeakerACTi : public CQVAudioSpeakerHTTP
{
public:
    CQVAudioSpeakerACTi() : CQVAudioSpeakerHTTP(true) {}
    std::string_view GetClassName() const override { return "CQVAudioSpeakerACTi"; }

protected:
    bool Connect() override;
    std::optional<TOpenRequest> GetOpenRequest() override;
    void SendChunk(ByteSpan samples) override;

private:
    std::string m_boundary;
    // The span given to SendChunk owns nothing, so samples that must outlive the call have to be
    // copied into a member such as this one.
    CQVRotateBuffer m_staged;
};

// Only the opening request is its own; connecting, configuring and sending chunks stay with the
// base class.
class CQVAudioSpeakerAxis : public CQVAudioSpeakerHTTP
{
public:
    CQVAudioSpeakerAxis() : CQVAudioSpeakerHTTP(true) {}
    std::string_view GetClassName() const override { return "CQVAudioSpeakerAxis"; }

protected:
    std::optional<TOpenRequest> GetOpenRequest() override;
};

// Short POST requests on one connection, each answered with the session id that the next one names.
class CQVAudioSpeakerCanon : public CQVAudioSpeakerHTTP
{
public:
    // The same exchange can be aimed at another path by passing one. The argument is moved away in
    // the initialiser list, so code added to the body must read m_audioPath and not audioPath.
    explicit CQVAudioSpeakerCanon(std::string audioPath = "/-wvaudio-01-/recv?")
        : CQVAudioSpeakerHTTP(true), m_audioPath(std::move(audioPath))
    {
    }
    std::string_view GetClassName() const override { return "CQVAudioSpeakerCanon"; }

protected:
    bool Connect() override;
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    // Answers nothing because there is no single long request to open; the sound leaves in the
    // separate posts, which is why SendChunk and Talk are overridden as well.
    std::optional<TOpenRequest> GetOpenRequest() override { return std::nullopt; }
    void SendChunk(ByteSpan samples) override;
    bool Talk() override;

private:
    void Post();
    bool ReadReply();

    const std::string m_audioPath;
    // Unsigned, so counting past 4294967295 wraps to 0 without undefined behaviour.
    uint32_t m_packetCounter = 0;
    CQVRotateBuffer m_staged;
    bool m_awaitsReply = false;
    CQVBuffer m_reply;
    // Empty in a new object: the first request has no earlier answer to take an id from.
    std::string m_sessionId;
};

// A family that differs only in the path of its speaker can use this class with another argument
// and needs no subclass.
class CQVAudioSpeakerDLinkNIPCAM : public CQVAudioSpeakerHTTP
{
public:
    explicit CQVAudioSpeakerDLinkNIPCAM(std::string speakerPath = "/dev/speaker.cgi")
        : CQVAudioSpeakerHTTP(false), m_speakerPath(std::move(speakerPath))
    {
    }
    std::string_view GetClassName() const override { return "CQVAudioSpeakerDLinkNIPCAM"; }

protected:
    std::optional<TOpenRequest> GetOpenRequest() override;

private:
    const std::string m_speakerPath;
};

// Configuration and opening requests are its own, while the framing of chunks is left to the base
// class.
class CQVAudioSpeakerHIKVision : public CQVAudioSpeakerHTTP
{
public:
    CQVAudioSpeakerHIKVision() : CQVAudioSpeakerHTTP(false) {}
    std::string_view GetClassName() const override { return "CQVAudioSpeakerHIKVision"; }

protected:
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;
    std::optional<TOpenRequest> GetOpenRequest() override;
};

class CQVAudioSpeakerHunt : public CQVAudioSpeakerHTTP
{
public:
    CQVAudioSpeakerHunt() : CQVAudioSpeakerHTTP(false) {}
    std::string_view GetClassName() const override { return "CQVAudioSpeakerHunt"; }

protected:
    std::optional<TOpenRequest> GetOpenRequest() override;
};

// Takes its opening request from CQVAudioSpeakerHunt, so a change there reaches this class too;
// only the class name differs.
class CQVAudioSpeakerIpCamHTMP : public CQVAudioSpeakerHunt
{
public:
    std::string_view GetClassName() const override { return "CQVAudioSpeakerIpCamHTMP"; }
};

class CQVAudioSpeakerSonyG6 : public CQVAudioSpeakerHTTP
{
public:
    CQVAudioSpeakerSonyG6() : CQVAudioSpeakerHTTP(false) {}
    std::string_view GetClassName() const override { return "CQVAudioSpeakerSonyG6"; }

protected:
    std::optional<TOpenRequest> GetOpenRequest() override;
};

// Overrides SendChunk but adds no member, so a chunk can be framed only from its own samples and
// from what the base class holds.
class CQVAudioSpeakerZavio : public CQVAudioSpeakerHTTP
{
public:
    CQVAudioSpeakerZavio() : CQVAudioSpeakerHTTP(false) {}
    std::string_view GetClassName() const override { return "CQVAudioSpeakerZavio"; }

protected:
    std::optional<TOpenRequest> GetOpenRequest() override;
    void SendChunk(ByteSpan samples) override;
};

// A sink, like the three classes after it. Each adds nothing but its class name to
// CQVAudioSpeakerBasic, so a change to how the base stores or hands out sound reaches all four.
class CQVAudioSpeakerGeneric : public CQVAudioSpeakerBasic
{
public:
    std::string_view GetClassName() const override { return "CQVAudioSpeakerGeneric"; }
};

class CQVAudioSpeakerMobotix : public CQVAudioSpeakerBasic
{
public:
    std::string_view GetClassName() const override { return "CQVAudioSpeakerMobotix"; }
};

class CQVAudioSpeakerSIPLinkcom : public CQVAudioSpeakerBasic
{
public:
    std::string_view GetClassName() const override { return "CQVAudioSpeakerSIPLinkcom"; }
};

class CQVAudioSpeakerSIPVivotek : public CQVAudioSpeakerBasic
{
public:
    std::string_view GetClassName() const override { return "CQVAudioSpeakerSIPVivotek"; }
};
