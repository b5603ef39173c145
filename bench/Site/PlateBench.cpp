// What a plate list of a big site costs: filling it, saving and loading it with the configuration, and matching reads against it.
#include "Site/QVPlaque.h"
#include "System/Config/QVTVX.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace
{

// Fills one list with 100,000 generated plates, carries it through a CQVTVX tree into a second
// list and looks plates up in that one, so the matching also checks what was loaded. The exit
// status is 0 only if exactly half of the look-ups succeed.
template <class Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string PlateOf(int number)
{
    return "ab-" + std::to_string(number) + "-cd";
}

} // namespace

int main()
{
    constexpr int kPlates = 100'000;
    CQVListPlaque saved;
    CQVPlaque& list = *saved.AddNew();
    const double adding = Seconds([&] {
        for (int number = 0; number < kPlates; ++number)
            list.AddPlate(PlateOf(number));
    });

    CQVTVX tree;
    saved.SaveTVX(tree);
    CQVListPlaque loaded;
    const double loading = Seconds([&] { loaded.LoadTVX(tree); });

    int found = 0;
    // The doubled numbers run from 0 to 199,998, so the first 50,000 look-ups should hit and the
    // other 50,000 miss.
    const double matching = Seconds([&] {
        for (int number = 0; number < kPlates; ++number)
            found += loaded.ContainsPlate(PlateOf(number * 2)) ? 1 : 0;
    });
    std::printf("%d plates: adding %.3f s, loading %.3f s, a match %.2f us (%d found of %d)\n", kPlates, adding, loading,
                matching / kPlates * 1e6, found, kPlates);
    return found == kPlates / 2 ? 0 : 1;
}
