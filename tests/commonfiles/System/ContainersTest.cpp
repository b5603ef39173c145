/*
 * Tests the owning list, the list of shared items, the vector and the bounded queue with single
 * letters as items. Fill puts a string into a container letter by letter and Spell reads it back,
 * so a state can be compared as a word, with '-' for an empty slot.
 */
#include "System/Containers/QVFifo.h"
#include "System/Containers/QVList.h"
#include "System/Containers/QVVector.h"

#include <gmock/gmock.h>

namespace
{

void Fill(auto& container, std::string_view letters)
{
    for (const char letter : letters)
        container.Add(std::make_unique<char>(letter));
}

std::string Spell(const auto& container)
{
    std::string letters;
    for (const auto& item : container)
        letters += item ? *item : '-';
    return letters;
}

TEST(List, SwapsAnyTwoPlaces)
{
    for (int first = 0; first < 4; ++first)
    {
        for (int second = 0; second < 4; ++second)
        {
            CQVList<char> list;
            std::string expected = "abcd";
            Fill(list, expected);
            list.Swap(list.FindNode(list.GetAt(first)), list.FindNode(list.GetAt(second)));
            std::swap(expected[first], expected[second]);

            std::string walkedBack;
            // Walks from the tail and inserts in front, which restores the forward order only if
            // the backward links were swapped too. The loops cover neighbours, both ends and a
            // node swapped with itself.
            for (auto position = list.GetTailPosition(); const char* item = list.GetPrevAt(position);)
                walkedBack.insert(0, 1, *item);
            EXPECT_EQ(walkedBack, expected);
        }
    }
}

TEST(List, AWalkSurvivesRemovals)
{
    CQVList<char> list;
    Fill(list, "abcde");
    EXPECT_EQ(list.Add(nullptr), nullptr);
    EXPECT_EQ(*list.GetFirst(), 'a');
    EXPECT_TRUE(list.Delete(list.GetAt(1)));
    EXPECT_FALSE(list.Delete(nullptr));
    // The walk stands on a, so after b is deleted the next item is c. Once d and e are gone too, c
    // is the last; removing it and adding it at the head turns "ac" into "ca".
    EXPECT_EQ(*list.GetNext(), 'c');
    list.DeleteIf([](char letter) { return letter >= 'd'; });
    EXPECT_EQ(list.GetNext(), nullptr);
    list.AddHead(list.Remove(list.GetAt(1)));
    EXPECT_EQ(Spell(list), "ca");
}

TEST(List, SharedItemsLiveAsLongAsSomebodyHoldsThem)
{
    CQVSharedList<char> list, copy;
    Fill(list, "ab");
    const std::weak_ptr<char> first = *list.begin();
    // Copying a list onto itself must not empty it before its items are read.
    list.CopyFrom(list);
    copy.CopyFrom(list);
    list.DeleteAll();
    auto snapshot = copy.Snapshot();
    copy.DeleteAll();
    EXPECT_EQ(Spell(snapshot), "ab");
    snapshot.clear();
    EXPECT_TRUE(first.expired());
}

TEST(Vector, IndexesAreChecked)
{
    CQVVector<char> vector;
    Fill(vector, "ac");
    vector.InsertAt(1, std::make_unique<char>('b'));
    vector.InsertAt(3, std::make_unique<char>('d'));
    // Index 3 was accepted above because it equalled the size and so appended; 5 lies beyond the
    // size of 4 and inserts nothing.
    EXPECT_EQ(vector.InsertAt(5, std::make_unique<char>('x')), nullptr);
    EXPECT_FALSE(vector.GetAt(-1) || vector.GetAt(4));
    const auto taken = vector.Remove(vector.GetAt(2));
    EXPECT_EQ(vector.IndexOf(taken.get()), -1);
    EXPECT_FALSE(vector.Delete(taken.get()));
    vector.SetSize(4);
    vector.AddNew('e');
    EXPECT_EQ(Spell(vector), "abd-e");
    // With false the old items are not carried over, so both slots come out empty.
    vector.SetSize(2, false);
    EXPECT_EQ(Spell(vector), "--");
}

TEST(Fifo, DropsItsOldestEntry)
{
    CQVFifo<std::unique_ptr<char>> fifo(2);
    for (const char letter : {'a', 'b', 'c'})
        EXPECT_EQ(fifo.Push(std::make_unique<char>(letter)), letter != 'c');
    EXPECT_EQ(**fifo.Pop(), 'b');
    // A limit of 0 discards the c that was still waiting, and later pushes store nothing.
    fifo.SetMaxCount(0);
    EXPECT_FALSE(fifo.Pop());
    fifo.Push(std::make_unique<char>('d'));
    EXPECT_TRUE(fifo.IsEmpty());
}

} // namespace
