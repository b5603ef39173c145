// The application's analysis filters. A stored filter of a type that this program does not have is kept and written back
// unchanged. No lock: only the application's thread changes the list, and only while the filters are stopped.
#pragma once

#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "System/Config/QVTVX.h"
#include "System/Containers/QVList.h"

class CQVListIOBasic;
class CQVListPlaque;

class CQVListBubbleFilterAnalyse : public CQVList<CQVBubbleFilterAnalyseBasic>,
                                   public TreeSettingsForms<CQVListBubbleFilterAnalyse>
{
public:
    CQVBubbleFilterAnalyseBasic* CreateByType(AnalyseType type); // appended and not started; null for an unknown type
    CQVBubbleFilterAnalyseBasic* Find(AnalyseType type, CQVGUID stream) const;
    CQVBubbleFilterAnalyseBasic* FindByGUID(CQVGUID guid) const;
    void Remove(AnalyseType type, CQVGUID stream) { Delete(Find(type, stream)); }
    void Clear(); // the kept filters too

    void StartAll() const;
    void StopAll() const;

    // After every change of the configuration. The last two delete the detections whose stream is gone.
    void BindPoints(const CQVListIOBasic& points) const;
    void BindPlateLists(const CQVListPlaque& lists) const;
    void BindPlateReaders() const;
    void BindVideoStreams(const std::function<bool(CQVGUID)>& exists) { DeleteOrphans(AnalyseType::Motion, exists); }
    void BindAudioStreams(const std::function<bool(CQVGUID)>& exists) { DeleteOrphans(AnalyseType::Sound, exists); }

    void Exchange(SettingsArchive& archive);

private:
    void DeleteOrphans(AnalyseType type, const std::function<bool(CQVGUID)>& exists);
    void LoadFilter(SettingsArchive& archive);

    std::vector<TKeptBranch> m_unknown;
};
