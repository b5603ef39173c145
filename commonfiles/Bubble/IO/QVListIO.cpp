/*
 * Loads and saves the lists of virtual inputs and outputs, as TVX branches or as XML nodes,
 * through templates that both lists share. Loading empties the list before it adds a point for
 * each branch, and saving to the tree deletes the old branches before it writes new ones, so
 * nothing is doubled.
 */
#include "Bubble/IO/QVListIO.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

namespace
{

constexpr std::string_view kInputBranch = "VINPUT";
constexpr std::string_view kOutputBranch = "VOUTPUT";

void LoadPoints(auto& list, CQVTVX& tree, std::string_view branchName)
{
    // Pointers to the list's former points must not be used after this.
    list.DeleteAll();
    tree.ForEachBranch(branchName, [&] { list.AddNew()->LoadTVX(tree); });
}

void SavePoints(const auto& list, CQVTVX& tree, std::string_view branchName)
{
    tree.DeleteBranch(branchName);
    for (const auto& point : list)
    {
        // The named local lives until the end of the pass, so the point is saved before it is
        // destroyed.
        const auto branch = tree.WriteBranch(branchName);
        point->SaveTVX(tree);
    }
}

void SavePoints(const auto& list, CQVConfigFile& file, std::string_view nodeName)
{
    for (const auto& point : list)
    {
        const auto node = file.WriteNode(nodeName);
        point->SaveXML(file);
    }
}

} // namespace

void CQVListInputVirtual::LoadTVX(CQVTVX& tree)
{
    LoadPoints(*this, tree, kInputBranch);
}

void CQVListInputVirtual::SaveTVX(CQVTVX& tree) const
{
    SavePoints(*this, tree, kInputBranch);
}

void CQVListInputVirtual::SaveXML(CQVConfigFile& file) const
{
    SavePoints(*this, file, "virtual-input");
}

void CQVListOutputVirtual::LoadTVX(CQVTVX& tree)
{
    LoadPoints(*this, tree, kOutputBranch);
}

void CQVListOutputVirtual::SaveTVX(CQVTVX& tree) const
{
    SavePoints(*this, tree, kOutputBranch);
}

void CQVListOutputVirtual::SaveXML(CQVConfigFile& file) const
{
    SavePoints(*this, file, "virtual-output");
}
