// A real-time server on loopback with real stores and exports, and a client of it.
#pragma once

#include "Bubble/Typed/QVBubbleControl.h"
#include "Export/QVBubbleExportManager.h"
#include "Servers/RealTime/Protocol.h"
#include "Servers/RealTime/QVRealTimeServer.h"
#include "Site/QVUserRights.h"
#include "Store/QVBubbleStoreManager.h"
#include "System/Buffer/ByteIO.h"
#include "System/Text/Text.h"
#include "support/App/TestApp.h"
#include "support/Stores/Stores.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

using realtime::Status;
using enum BubbleCommand;

inline void Put(ByteWriter& out, CQVGUID guid)
{
    out.GUID(guid);
}
inline void Put(ByteWriter& out, int32_t value)
{
    out.I32(value);
}
inline void Put(ByteWriter& out, uint64_t date)
{
    out.U64(date);
}
inline void Put(ByteWriter& out, std::string_view text)
{
    out.U32(text.size()).Text(text);
}
inline void Put(ByteWriter& out, const CQVBuffer& bytes)
{
    out.Bytes(bytes);
}

CQVBuffer Pack(const auto&... fields)
{
    CQVBuffer data;
    [[maybe_unused]] ByteWriter out(data);
    (Put(out, fields), ...);
    return data;
}

inline CQVBuffer FullMask()
{
    return Pack(1, 0, 0, 100'000, 100'000, CQVBuffer(AsBytes("\xFF")));
}

struct Reply
{
    Status status = Status::Unsupported;
    CQVBuffer data;

    CQVGUID GUID() const { return ByteReader(data).GUID(); }

    std::vector<CQVBubble> Series() const
    {
        std::vector<CQVBubble> bubbles(ByteReader(data).U32());
        size_t offset = sizeof(uint32_t);
        for (CQVBubble& bubble : bubbles)
        {
            EXPECT_TRUE(bubble.Deserialize(data, offset));
            offset += bubble.GetSerializedSize();
        }
        return bubbles;
    }
};

class Client
{
public:
    Client(uint16_t port, std::optional<CQVGUID> ofSession = {}) : session(ofSession)
    {
        EXPECT_TRUE(socket.Create() && socket.Connect(port, "127.0.0.1", 60'000));
    }

    void Send(BubbleCommand command, const CQVBuffer& data)
    {
        CQVBubbleControl request;
        request.SetCommand({1, session, command}, data);
        socket.SendBubble(kChannel, request);
    }

    CQVBubble Receive()
    {
        CQVBubble bubble;
        EXPECT_TRUE(test::WaitUntil([&] {
            bool progress = true;
            while (progress && !socket.ReceiveBubble(channel, bubble, &progress))
                continue;
            return progress;
        }));
        return bubble;
    }

    Reply ReceiveReply()
    {
        const CQVBubbleControl reply(Receive());
        session = reply.GetCommand().value_or(TBubbleControl()).guid;
        ByteReader reader(reply.GetCommandData());
        return {static_cast<Status>(reader.U32()), CQVBuffer(reader.Rest())};
    }

    Reply Call(BubbleCommand command, const auto&... fields)
    {
        Send(command, Pack(fields...));
        return ReceiveReply();
    }

    static constexpr int32_t kChannel = 7;
    CQVBubbleSocket socket;
    std::optional<CQVGUID> session;
    int32_t channel = 0; // of the last bubble received
};

class RealTime : public testing::Test
{
protected:
    RealTime()
    {
        for (const char* name : {"ann", "bob"}) // bob has no right
        {
            CQVUserRights& user = *users.AddNew();
            user.SetName(name);
            user.SetPassword("secret");
        }
        stores.SetPaths(folder.Path(), "");
        stores.SetFreeSpaceMin(0);
        EXPECT_TRUE(exports.Start(folder.Path("export"), stores));
        server.SetStoreManager(&stores);
        server.SetUserList(&users);
        server.SetExportManager(&exports);
        EXPECT_TRUE(server.Start(port));
    }

    ~RealTime() override
    {
        server.Stop();
        exports.Stop();
        stores.Stop();
    }

    CQVGUID Register(CollectorKind kind, CQVObject* object, CQVGUID guid = CQVObject::NewGUID(), CQVGUID parent = {})
    {
        server.AddCollector({kind, guid, parent, "source", {}, object});
        users.FindByName("ann")->SetRights(guid, TRights::All());
        return guid;
    }

    // Gives the bubbles to the store of that GUID.
    CQVGUID Record(const std::vector<CQVBubble>& bubbles, CQVGUID guid = CQVObject::NewGUID())
    {
        const StorePtr store = stores.AddDataStore(test::MakeInput(guid), folder.Path(), "video");
        EXPECT_TRUE(stores.Start() && test::WaitUntil([&] { return store->IsBuilt(); }));
        for (const CQVBubble& bubble : bubbles)
            store->Write(bubble);
        store->CloseAndSealCurrentFile();
        users.FindByName("ann")->SetRights(guid, TRights::All());
        return guid;
    }

    std::unique_ptr<Client> LogIn(std::string_view name = "ann") const
    {
        auto client = std::make_unique<Client>(port);
        EXPECT_EQ(client->Call(Login, ScrambleText(name), ScrambleText("secret")).status, Status::Done);
        return client;
    }

    std::unique_ptr<Client> Attach(const Client& owner, const Reply& opened) const
    {
        EXPECT_EQ(opened.status, Status::Done);
        auto data = std::make_unique<Client>(port, owner.session);
        data->Send(OpenDataConnection, Pack(opened.GUID()));
        return data;
    }

    bool WaitForAudits(AuditEvent event, size_t count) const
    {
        return test::WaitUntil([&] { return app.CountAudits(event) == count; });
    }

    test::TestApp app;
    const test::TempDir folder;
    const uint16_t port = test::FreePort();
    CQVListUserRights users;
    CQVBubbleStoreManager stores;
    CQVBubbleExportManager exports;
    CQVRealTimeServer server;
};

constexpr uint64_t At(int milliseconds)
{
    return test::kClipStart + MillisecondsToFileTime(milliseconds);
}

// A bubble of that many milliseconds into the recording, which `fill` gives its content.
template <class Typed>
CQVBubble MakeBubble(int milliseconds, const auto& fill)
{
    Typed bubble;
    bubble.Stamp({1, 1}, static_cast<int64_t>(At(milliseconds)));
    bubble.SetTimes(At(milliseconds), At(milliseconds));
    fill(bubble);
    return bubble;
}

// A record of the motion detection.
inline CQVBubble Thumbnail(int milliseconds, bool opensRun, char grey)
{
    const CQVBuffer record = Pack(int32_t{opensRun}, 2, 2, CQVBuffer(AsBytes(std::string(12, grey))));
    return MakeBubble<CQVBubbleIndex>(milliseconds, [&](auto& bubble) { bubble.SetData(BubbleType::VideoIndex, record); });
}
