// SPDX-License-Identifier: GPL-3.0-or-later
// The image list model.
#include "core/item_list.h"

#include <algorithm>
#include <unordered_set>

#include <wx/image.h>

#include "core/convert/convert_run.h"
#include "core/format_table.h"
#include "core/native_path.h"
#include "core/thumbnail.h"

namespace {

// A failure's message as the window shows it; a message that is not UTF-8 (a file name in
// another encoding) keeps its bytes as Latin-1 rather than turning into nothing.
wxString ReasonText(const std::string& message)
{
    // FromUTF8 gives an empty string for invalid bytes, so an empty result from a message that has
    // bytes is the sign of a failed conversion.
    const wxString text = wxString::FromUTF8(message);
    return text.empty() && !message.empty() ? wxString(message.c_str(), wxConvISO8859_1) : text;
}

}  // namespace

CItemList::CItemList() = default;

CItemList::~CItemList()
{
    // Members are destroyed in reverse order of declaration, so m_names would go before m_run,
    // whose m_nameAtCommit hook uses it. Resetting the run here ends it while names and entries
    // still exist.
    m_run.reset();
    for (const auto& [item, entry] : m_entries)
        delete item;
}

void CItemList::AddObserver(IObserver* observer)
{
    m_observers.push_back(observer);
}

CItem* CItemList::NewEntry(const wxString& path, const wxString& name)
{
    CItem* item = new CItem;
    item->m_path = path;
    item->m_name = name;
    // Must come before the name is counted below: once in m_loadingNames, the entry's own name
    // would look taken, and a free photo.jpg would become photo_1.jpg.
    MakeUniqueName(item->m_name);
    m_entries[item] = Entry{EntryState::Loading, 1};  // the batch's report
    ++m_loadingNames[item->m_name];
    return item;
}

void CItemList::Claim(CItem* item)
{
    ++m_entries.at(item).claims;
}

void CItemList::Release(CItem* item)
{
    const auto it = m_entries.find(item);
    if (it == m_entries.end() || it->second.claims == 0)
        return;
    if (--it->second.claims == 0 && it->second.state == EntryState::Removed) {
        m_entries.erase(it);
        delete item;
    }
}

void CItemList::Retire(CItem* item)
{
    const auto it = m_entries.find(item);
    if (it == m_entries.end())
        return;
    // The name is freed at once, even when a pending claim keeps the entry alive. It has to happen
    // here, as the Loading state is overwritten below.
    if (it->second.state == EntryState::Loading)
        ForgetLoadingName(item->m_name);
    if (it->second.claims > 0) {
        it->second.state = EntryState::Removed;
        return;
    }
    m_entries.erase(it);
    delete item;
}

bool CItemList::IsHeld(const CItem* item) const
{
    const auto it = m_entries.find(item);
    return it != m_entries.end() && it->second.state == EntryState::Held;
}

std::vector<CItem*> CItemList::AddFiles(const wxArrayString& paths)
{
    // "Apply to all" never carries over from one batch to the next; the choice itself does.
    DuplicateAnswer answer{m_lastDuplicateChoice, false};
    std::vector<CItem*> batch;
    for (const wxString& path : paths) {
        if (GetImageType(GetFileExt(path)) == ImageType::None)
            continue;
        const wxString name = GetFileFullName(path);
        // Only held entries raise the question. Two files named photo.jpg dropped together on an
        // empty list are both new: the first is still loading when the second comes, so NewEntry
        // names that one photo_1.jpg.
        CItem* held = FindByName(name);
        if (!held) {
            batch.push_back(NewEntry(path, name));
            continue;
        }
        if (!answer.applyToAll) {
            // Asking runs an event loop, and a report taken meanwhile may remove the entry.
            Claim(held);
            for (IObserver* observer : m_observers)
                answer = observer->OnDuplicateFile(name);
            m_lastDuplicateChoice = answer.choice;
            const bool stillHeld = IsHeld(held);
            Release(held);
            if (!stillHeld)
                held = nullptr;  // the name is free again: the file is simply new
        }
        switch (answer.choice) {
        case DUPLICATE_CANCEL:
            return batch;
        case DUPLICATE_IGNORE:
            break;
        case DUPLICATE_REPLACE:
            if (held) {
                // The entry keeps its name and place; only its path changes. Replacing it by
                // a/photo.jpg and then b/photo.jpg in one batch returns it twice with two claims,
                // and the report for a/ later fails the path test in TakeThumbReport.
                held->m_path = path;
                held->m_replaced = true;
                Claim(held);  // the batch's report
                batch.push_back(held);
                break;
            }
            [[fallthrough]];
        default:
            batch.push_back(NewEntry(path, name));
            break;
        }
    }
    return batch;
}

// Every accepted report, whichever case it meets, ends in the Release below and uses up one claim.
// Until then that claim keeps the entry alive, so a case may take it out of the list and the code
// after it can still use the pointer.
ThumbOutcome CItemList::TakeThumbReport(CItem* item, const wxString& path, const wxImage* picture)
{
    const auto it = m_entries.find(item);
    if (it == m_entries.end() || it->second.claims == 0)
        return ThumbOutcome::Dropped;  // not a report this model is waiting for
    ThumbOutcome outcome = ThumbOutcome::Dropped;
    switch (it->second.state) {
    case EntryState::Loading:
        if (picture) {
            item->m_thumb = ThumbBitmap(*picture);
            AddItem(item);
            outcome = ThumbOutcome::Added;
        } else {
            // With this report's claim still open, Retire only frees the name and marks the entry
            // removed; the Release at the end deletes it if no other claim is left.
            Retire(item);  // a file that cannot be loaded never becomes an entry
        }
        break;
    case EntryState::Held:
        if (path != item->m_path)
            break;  // a later Replace re-pointed the entry again; its own report will come
        if (picture) {
            item->m_thumb = ThumbBitmap(*picture);
            outcome = ThumbOutcome::Refreshed;
        } else {
            RemoveItem(item);
            NotifyListChanged();
            outcome = ThumbOutcome::Removed;
        }
        break;
    case EntryState::Removed:
        break;  // taken out of the list while its file loaded
    }
    Release(item);
    return outcome;
}

// An entry made by the caller needs a name that no held entry has: none is checked here, and an
// equal one would take over the slot in m_byName. A loading entry keeps its claims when it becomes
// held.
void CItemList::AddItem(CItem* item)
{
    const auto it = m_entries.find(item);
    if (it == m_entries.end()) {
        m_entries[item] = Entry{EntryState::Held, 0};  // made by the caller; ours from now on
    } else if (it->second.state == EntryState::Loading) {
        ForgetLoadingName(item->m_name);
        it->second.state = EntryState::Held;
    } else {
        return;  // already held, or removed
    }
    m_items.push_back(item);
    m_byName[item->m_name] = item;
}

void CItemList::RemoveItem(CItem* item)
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    // The key is read from the entry, so this must precede Retire, which may delete it.
    m_byName.erase(item->m_name);
    Retire(item);
}

void CItemList::RemoveItems(const std::vector<CItem*>& items)
{
    if (items.empty())
        return;
    // One pass over the list, however many go: removing thousands costs what removing one does.
    const std::unordered_set<const CItem*> gone(items.begin(), items.end());
    std::vector<CItem*> removed;
    // A partition rather than std::remove_if, which would leave unspecified values in the tail:
    // the pointers taken out are still needed for Retire. The stable form keeps the list order of
    // those that stay.
    const auto kept = std::stable_partition(m_items.begin(), m_items.end(),
                                            [&](CItem* item) { return !gone.count(item); });
    removed.assign(kept, m_items.end());
    m_items.erase(kept, m_items.end());
    for (CItem* item : removed) {
        m_byName.erase(item->m_name);
        Retire(item);
    }
    NotifyListChanged();
}

void CItemList::Clear()
{
    std::vector<CItem*> gone = m_items;
    // Loading entries are gathered before anything is retired, since Retire erases from m_entries
    // and would invalidate this loop. Those with reports pending are marked removed and stay until
    // the reports arrive.
    for (const auto& [item, entry] : m_entries)
        if (entry.state == EntryState::Loading)
            gone.push_back(const_cast<CItem*>(item));
    m_items.clear();
    m_byName.clear();
    for (CItem* item : gone)
        Retire(item);
    NotifyListChanged();
}

void CItemList::NotifyListChanged()
{
    const std::vector<CItem*> snapshot = GetItems();
    for (IObserver* observer : m_observers)
        observer->OnListChanged(snapshot);
}

CItem* CItemList::FindByName(const wxString& name) const
{
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

void CItemList::ForgetLoadingName(const wxString& name)
{
    const auto it = m_loadingNames.find(name);
    if (it != m_loadingNames.end() && --it->second == 0)
        m_loadingNames.erase(it);
}

bool CItemList::IsNameTaken(const wxString& name) const
{
    return FindByName(name) || m_loadingNames.count(name) > 0;
}

void CItemList::MakeUniqueName(wxString& name) const
{
    const wxString base = GetFileName(name);
    const wxString ext = GetFileExt(name);
    // Each try is built from the original parts, not from the previous try: after photo_1.jpg
    // comes photo_2.jpg, not photo_1_1.jpg.
    for (int n = 1; IsNameTaken(name); ++n)
        name = wxString::Format("%s_%d.%s", base, n, ext);
}

void CItemList::StartConvert(const PreparedRun& run, unsigned workers, std::function<void()> wake,
                             OverwriteQuestion ask)
{
    StartConvert(std::vector<PreparedRun>{run}, workers, std::move(wake), std::move(ask));
}

// Names, run entries, sources and outcomes are all built from m_items in one order, so a result's
// index finds its entry in each of them. The list has to keep that order until the run is over.
// `runs` must not be empty, as its first element is read unconditionally.
void CItemList::StartConvert(const std::vector<PreparedRun>& runs, unsigned workers,
                             std::function<void()> wake, OverwriteQuestion ask)
{
    m_run.reset();
    const ConvertParams& params = runs.front().params;
    m_outputCount = runs.size();
    m_filesWritten = 0;
    m_runSources.clear();
    m_outcomes.assign(m_items.size(), Outcome());
    // Three entries with two outputs give six slots; the last entry's second output is at 2 * 2 +
    // 1 = 5.
    m_outputOutcomes.assign(m_items.size() * m_outputCount, Outcome());
    std::vector<NamedEntry> named;
    for (CItem* item : m_items) {
        item->m_failure.clear();  // the last run's reasons go with the next run
        m_runSources.push_back(ToNativePath(item->m_path));
        NamedEntry entry{ToNativePath(item->m_path), params.m_outputFolder, NameFields()};
        entry.fields.name = BaseName(ToNativePath(item->m_name));
        entry.fields.number = named.size() + 1;
        entry.fields.format = GetFormatWord(params);
        for (size_t o = 1; o < runs.size(); ++o)
            entry.moreFolders.push_back(runs[o].params.m_outputFolder);
        named.push_back(std::move(entry));
    }
    if (runs.size() == 1) {
        m_names = std::make_unique<RunNames>(std::move(named), params, nullptr, std::move(ask));
    } else {
        std::vector<ConvertParams> outputs;
        for (const PreparedRun& run : runs)
            outputs.push_back(run.params);
        m_names = std::make_unique<RunNames>(std::move(named), outputs, nullptr, std::move(ask));
    }
    std::vector<RunEntry> entries;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const PlannedOutput& out = m_names->Plan()[i];
        RunEntry entry{ToNativePath(m_items[i]->m_path), out.path, out.skipReason};
        for (size_t o = 1; o < runs.size(); ++o)
            entry.more.push_back({m_names->PlanOf(i, o).path, m_names->PlanOf(i, o).skipReason});
        entries.push_back(std::move(entry));
    }
    m_run = runs.size() == 1
                ? std::make_unique<ConvertRun>(runs.front(), std::move(entries), workers,
                                               std::move(wake))
                : std::make_unique<ConvertRun>(runs, std::move(entries), workers, std::move(wake));
    // The hooks go in before Start, because workers may reach the first entry as soon as they run.
    m_run->m_beforeEntry = m_beforeConvertEntry;
    if (m_names->NamesAtCommit())
        m_run->m_nameAtCommit = [this](size_t index, size_t output, const PictureFacts& facts) {
            return m_names->NameAtCommit(index, facts, output);
        };
    m_run->Start();
}

const std::vector<PlannedOutput>& CItemList::GetConvertPlan() const
{
    // Gives the returned reference something to refer to before the first run. Afterwards m_names
    // outlives m_run, so the plan can still be read when the run is over.
    static const std::vector<PlannedOutput> none;
    return m_names ? m_names->Plan() : none;
}

imaging::Status CItemList::WriteConvertReport(const std::string& path) const
{
    const std::vector<PlannedOutput>& plan = GetConvertPlan();
    std::vector<std::string> outputs;
    if (m_outputCount > 1 && m_names) {
        // A line for each output of each entry.
        std::vector<std::string> sources;
        for (size_t i = 0; i < m_runSources.size(); ++i) {
            for (size_t o = 0; o < m_outputCount; ++o) {
                const Outcome& outcome = m_outputOutcomes[i * m_outputCount + o];
                sources.push_back(m_runSources[i]);
                // The path reported with the result wins; an output not reported yet falls back to
                // its planned path. Sources are repeated for each output, so all three lists match
                // m_outputOutcomes line by line.
                outputs.push_back(!outcome.output.empty() ? outcome.output
                                                          : m_names->PlanOf(i, o).path);
            }
        }
        if (const std::string why = CheckReportPath(path, m_runSources, outputs); !why.empty())
            return imaging::Status::Fail(imaging::ErrorCode::Io, why);
        return WriteReport(path, sources, outputs, m_outputOutcomes);
    }
    for (size_t i = 0; i < m_runSources.size(); ++i)
        outputs.push_back(i < m_outcomes.size() && !m_outcomes[i].output.empty()
                              ? m_outcomes[i].output
                              : (i < plan.size() ? plan[i].path : std::string()));
    if (const std::string why = CheckReportPath(path, m_runSources, outputs); !why.empty())
        return imaging::Status::Fail(imaging::ErrorCode::Io, why);
    return WriteReport(path, m_runSources, outputs, m_outcomes);
}

bool CItemList::DeliverConvertResults()
{
    if (!m_run)
        return false;
    // Reached when an observer called below comes back here, for instance by running an event
    // loop. A nested pass could otherwise reset m_run while the outer one is still inside it.
    if (m_delivering)
        return true;  // the outer call goes on with whatever is due
    m_delivering = true;
    const bool goesOn = m_run->DeliverReady([this](size_t index, const EntryResult& result) {
        // The entry fails with its first failed output; every output is counted on its own.
        imaging::Status status = result.status;
        Outcome outcome = OutcomeOf(result);
        for (size_t o = 0; o < m_outputCount; ++o) {
            const EntryResult& one = o == 0 ? result : result.more[o - 1];
            const Outcome each = OutcomeOf(one);
            if (index * m_outputCount + o < m_outputOutcomes.size())
                m_outputOutcomes[index * m_outputCount + o] = each;
            m_filesWritten += each.result == Outcome::Converted;
            // Only the first failure is kept, since `status` is false from then on. If the second
            // and third outputs fail, the entry's reason starts with "output 2: "; if the first
            // fails, its own message stands without a prefix.
            if (o > 0 && !one.status && status) {
                status =
                    imaging::Status::Fail(one.status.Code(), "output " + std::to_string(o + 1) +
                                                                 ": " + one.status.Message());
                outcome.result = Outcome::Failed;
                outcome.reason = status.Message();
            }
        }
        if (index < m_outcomes.size())
            m_outcomes[index] = outcome;
        if (!status && index < m_items.size())
            m_items[index]->m_failure = ReasonText(status.Message());
        // Observers are told last, so that during the call they already find the entry's
        // m_failure, its outcome and the file count up to date.
        for (IObserver* observer : m_observers)
            observer->OnConvertProgress(static_cast<int>(index), status);
    });
    m_delivering = false;
    // The run is let go only once DeliverReady has returned from it. Names and outcomes stay
    // behind for GetConvertPlan and WriteConvertReport.
    if (!goesOn)
        m_run.reset();
    return goesOn;
}

void CItemList::WaitForConvertResults()
{
    if (m_run)
        m_run->WaitForResults();
}

// Only asks the run to stop. m_run stays set, and IsConverting true, until a later
// DeliverConvertResults finds the run over.
void CItemList::StopConvert()
{
    if (m_run)
        m_run->Cancel();
}

void CItemList::ConvertAll(const PreparedRun& run, unsigned workers)
{
    StartConvert(run, workers);
    // Delivery comes first because its return value says whether there is still a run to wait for.
    // No `wake` is needed, as this thread blocks between passes.
    while (DeliverConvertResults())
        WaitForConvertResults();
}
