#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Site/QVCalendar.h"
#include "Site/QVUserRights.h"
#include "Store/QVBubbleFilterStoreData.h"
#include "Store/QVBubbleFilterStoreIndex.h"
#include "System/Config/QVTVX.h"
#include "fuzz/Targets/Targets.h"
#include "support/App/TestApp.h"
#include "support/Stores/Stores.h"

#include <filesystem>

namespace fuzz
{
namespace
{

namespace fs = std::filesystem;

constexpr std::string_view kTreeName = "config.tvx";

// The check word is not tested, or hardly any input would get past it.
class TreeRig
{
public:
    void Run(ByteSpan input) const
    {
        test::WriteFile(m_folder.Path(kTreeName), AsText(input));
        CQVTVX tree;
        if (!tree.Load(m_folder.Path(), kTreeName, false))
            return;
        CQVListPeriphBasic devices(GetDeviceFactory());
        CQVListUserRights users;
        CQVCalendar calendar;
        devices.LoadConfig(tree);
        users.LoadTVX(tree);
        calendar.LoadTVX(tree);

        CQVTVX copy;
        devices.SaveConfig(copy);
        users.SaveTVX(copy);
        calendar.SaveTVX(copy);
    }

private:
    test::TestApp m_app;
    test::TempDir m_folder;
};

std::string BytesOfTree(const std::function<void(CQVTVX&)>& fill)
{
    const test::TempDir folder;
    CQVTVX tree;
    Require(tree.Load(folder.Path(), kTreeName), "an empty tree loads");
    fill(tree);
    Require(tree.Save(), "the tree is saved");
    return test::ReadFile(folder.Path(kTreeName));
}

Seeds TreeSeeds()
{
    const test::TestApp app;
    Seeds seeds{BytesOfTree([](CQVTVX& tree) {
        CQVListUserRights users;
        users.AddNew()->SetRights({1, 1}, TRights::All());
        users.SaveTVX(tree);
        CQVCalendar().SaveTVX(tree);
    })};
    for (const PeriphType type : GetDeviceFactory().GetTypeCodes())
    {
        CQVListPeriphBasic devices(GetDeviceFactory());
        devices.AddWithObjects(devices.CreateByType(type), false);
        seeds.push_back(BytesOfTree([&](CQVTVX& tree) { devices.SaveConfig(tree); }));
    }
    return seeds;
}

// An input is the contents of a store's files, in the order of their paths, with kNextFile between them.
template <class Store>
class StoreRig
{
public:
    StoreRig()
    {
        const std::unique_ptr<Store> store = Open();
        for (const CQVBubble& bubble : test::MakeSeries({.count = kBubbles, .keyInterval = 2, .payloadSize = 8}))
            store->Write(bubble);
        store->CloseAndSealCurrentFile();
        store->SaveCatalogue(true);
        for (const std::string& path : test::FindBelow(m_folder.Path(), ""))
        {
            if (fs::is_regular_file(path))
                m_paths.insert(path);
        }
    }

    static Seeds MakeSeeds()
    {
        const StoreRig rig;
        Seeds seeds(2); // the second has no catalogue
        for (const std::string& path : rig.m_paths)
        {
            const std::string name = fs::path(path).filename();
            const bool holdsRecords = name.starts_with("IDX_") || name.starts_with("DAT_");
            seeds[0] += test::ReadFile(path) + kNextFile;
            seeds[1] += (holdsRecords ? test::ReadFile(path) : "") + kNextFile;
        }
        return seeds;
    }

    void Run(ByteSpan input) const
    {
        std::string_view rest = AsText(input);
        for (const std::string& path : m_paths)
        {
            const std::string_view content = rest.substr(0, rest.find(kNextFile));
            test::WriteFile(path, content);
            rest.remove_prefix(std::min(rest.size(), content.size() + std::strlen(kNextFile)));
        }
        const std::unique_ptr<Store> store = Open();
        for (const int direction : {-1, 0, 1})
            Explore(*store, direction);
        store->GetRange();
        store->RemoveToSize(1);
    }

private:
    static constexpr int kBubbles = 4;
    static constexpr const char* kNextFile = "<next file>";

    std::unique_ptr<Store> Open() const
    {
        auto store = std::make_unique<Store>();
        store->SetPaths({1, 1}, m_folder.Path(), m_folder.Path(), false);
        store->BuildCatalogue();
        return store;
    }

    static void Explore(Store& store, int direction)
    {
        constexpr uint64_t kMiddle = test::kClipStart + kFileTimePerSecond * 3 / 2;
        constexpr int kMoreThanAnInputHolds = 100'000;
        CQVBubbleDistributor target;
        CQVBubble bubble;
        store.PushAt(kMiddle, direction, target);
        store.SearchReference(kMiddle, direction, bubble);
        TStorePosition position = store.ReadAt(kMiddle, direction, bubble);
        store.PushNextAfter(bubble.GetBubbleGUID(), target);
        store.PushPreviousBefore(bubble.GetBubbleGUID(), target);
        for (int steps = 0; direction > 0 ? store.ReadNext(position, bubble) : store.ReadPrevious(position, bubble); ++steps)
            Require(steps < kMoreThanAnInputHolds, "a walk through a store ends");
    }

    test::TempDir m_folder;
    std::set<std::string> m_paths;
};

using DataStoreRig = StoreRig<CQVBubbleFilterStoreData>;
using IndexStoreRig = StoreRig<CQVBubbleFilterStoreIndex>;

} // namespace

std::vector<Target> GetFileTargets()
{
    return {{"config_tree", WithRig<TreeRig>, TreeSeeds},
            {"data_store", WithRig<DataStoreRig>, DataStoreRig::MakeSeeds},
            {"index_store", WithRig<IndexStoreRig>, IndexStoreRig::MakeSeeds}};
}

} // namespace fuzz
