// SPDX-License-Identifier: GPL-3.0-or-later
// The image list model: the queued entries in list order, indexed by name, and its observers.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/convert/output_plan.h"
#include "core/convert/run_report.h"
#include "core/item.h"
#include "core/observer.h"

class wxImage;
class ConvertRun;
class RunNames;
struct PreparedRun;

// What the model made of a thumbnail loader's report; the window shows the result.
enum class ThumbOutcome {
    Dropped,    // nothing to show: a stale report, a failed new file, or an entry gone meanwhile
    Added,      // a new entry was committed at the end of the list with its thumbnail
    Refreshed,  // a held entry re-pointed by Replace has its new thumbnail
    Removed,    // a Replace's new file failed to load: the entry left the list (observers told)
};

// The model owns every entry from its creation to its deletion: new entries while they load,
// held entries, and entries taken out of the list while something still refers to them.
// Handing an entry to a loader (AddFiles) and asking the user about it (the duplicate
// question, which runs an event loop) each put a claim on it; a removed entry leaves the list
// at once but is deleted only when its last claim is released. So neither a loader's report
// nor the answer to a question can ever reach a deleted entry.
class CItemList {
public:
    CItemList();
    // Stops a conversion under way, then destroys every entry the model owns, whatever its
    // state.
    ~CItemList();
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;

    // Appends an observer (not owned); no check for duplicates.
    void AddObserver(IObserver* observer);

    // Sorts a batch of paths: skips unsupported extensions, asks the observers about names
    // already held, and returns the entries to load in path order: new entries and held
    // entries re-pointed by a Replace answer. Each returned entry awaits one report, to be
    // handed to TakeThumbReport.
    std::vector<CItem*> AddFiles(const wxArrayString& paths);
    // Takes a loader's report about an entry of a batch: `picture` is its new thumbnail, or
    // null when `path` could not be loaded. Commits, refreshes, discards or removes the entry
    // and says which.
    ThumbOutcome TakeThumbReport(CItem* item, const wxString& path, const wxImage* picture);
    // Commits an entry at the end of the list and indexes it by name; notifies nobody. The
    // model owns it from now on.
    void AddItem(CItem* item);
    // Takes a held entry out of the list and closes its gap; an entry not held is left alone.
    void RemoveItem(CItem* item);
    // RemoveItem for each, then OnListChanged when any was given.
    void RemoveItems(const std::vector<CItem*>& items);
    // Empties the list, drops the new entries still loading, and notifies OnListChanged with
    // an empty list.
    void Clear();
    // The held entry of that exact name, or null.
    CItem* FindByName(const wxString& name) const;
    // Turns `name` into one that no held entry and no new entry still loading has:
    // 'photo.jpg' -> 'photo_1.jpg', 'photo_2.jpg', ... A free name stays as it is.
    void MakeUniqueName(wxString& name) const;
    // A snapshot of the held entries in list order.
    std::vector<CItem*> GetItems() const { return m_items; }

    // Starts converting every entry on `workers` threads (see ConvertRun), each to its output
    // path as PlanOutputs numbers it: no entry replaces another entry's source or output.
    // `wake` is called on a worker whenever results are due; the main thread then calls
    // DeliverConvertResults. A run still under way is stopped first.
    // `ask` answers for each output file that exists when the settings say Overwrite::Ask (the
    // window puts the question to the user). Entries the answers or the settings skip are
    // reported at their turn as succeeded, their plan saying why they were skipped. A name
    // that needs the made picture (its size or date) is given as the picture is committed.
    void StartConvert(const PreparedRun& run, unsigned workers, std::function<void()> wake = {},
                      OverwriteQuestion ask = {});
    // The same with several outputs of each entry, `runs[0]` the first: each picture is
    // decoded once for all of them, the entry is reported once its outputs are written, and it
    // is reported failed, the output named ("output 2: ..."), when one of them failed.
    void StartConvert(const std::vector<PreparedRun>& runs, unsigned workers,
                      std::function<void()> wake = {}, OverwriteQuestion ask = {});
    // The outputs of each entry of the last run, and the files it has written so far.
    size_t GetConvertOutputCount() const { return m_outputCount; }
    size_t GetFilesWritten() const { return m_filesWritten; }
    // Where each entry of the last run is written, in list order: planned at the start, and
    // for names made with the picture, filled in as each is reported.
    const std::vector<PlannedOutput>& GetConvertPlan() const;
    // What became of each entry of the last run, in list order; an entry not reported (the run
    // was stopped before it) was not converted. A failed entry also keeps its reason in its
    // m_failure until the next run.
    const std::vector<Outcome>& GetConvertOutcomes() const { return m_outcomes; }
    // Writes the last run's report to `path` (file system bytes), as the command line's
    // --report writes it: a line per entry with its source, result, reason, output and time.
    // Refuses a path that is a source or an output of the run, and never leaves a half-written
    // file.
    imaging::Status WriteConvertReport(const std::string& path) const;
    // Main thread: reports every result now due to the observers with OnConvertProgress, in
    // list order. Returns true while the run goes on; once it is over or stopped, its workers
    // have been waited for and no temporary file of it is left. A call made from inside a
    // report does nothing and returns true.
    bool DeliverConvertResults();
    // Blocks until DeliverConvertResults has something to do.
    void WaitForConvertResults();
    // True from StartConvert until DeliverConvertResults has returned false.
    bool IsConverting() const { return m_run != nullptr; }
    // Stops the run: no entry after the one being reported is written or reported. Any time.
    void StopConvert();
    // StartConvert, then every report on the calling thread; returns when each entry has been
    // reported or the run was stopped. One worker converts the pictures one at a time (largest
    // first); any number of workers writes the same files.
    void ConvertAll(const PreparedRun& run, unsigned workers = 1);
    // Called on a worker just before it converts entry `index` of a run. Tests hold an entry
    // back with it so that later ones finish first.
    std::function<void(size_t index)> m_beforeConvertEntry;

private:
    enum class EntryState { Loading, Held, Removed };
    struct Entry {
        EntryState state;
        int claims;  // loader reports not yet taken, plus open questions
    };

    bool IsNameTaken(const wxString& name) const;
    // One entry of that name left the loading state.
    void ForgetLoadingName(const wxString& name);
    CItem* NewEntry(const wxString& path, const wxString& name);
    void Claim(CItem* item);
    // Drops one claim; deletes the entry when it was the last one and the entry is removed.
    void Release(CItem* item);
    // An entry left the list or its batch: deletes it now, or once its claims are released.
    void Retire(CItem* item);
    bool IsHeld(const CItem* item) const;
    // Tells every observer the list changed.
    void NotifyListChanged();

    std::vector<CItem*> m_items;
    std::unordered_map<wxString, CItem*> m_byName;
    std::unordered_map<const CItem*, Entry> m_entries;  // every entry the model owns
    // Names of the new entries still loading, with how many hold each. They count as taken,
    // so two files of one name never end up sharing an output path.
    std::unordered_map<wxString, int> m_loadingNames;
    std::vector<IObserver*> m_observers;
    std::unique_ptr<ConvertRun> m_run;      // the conversion under way
    std::unique_ptr<RunNames> m_names;      // its outputs' names
    std::vector<std::string> m_runSources;  // the last run's sources, in list order
    std::vector<Outcome> m_outcomes;        // what became of them, as reported
    // With several outputs: entry i's output o at i * m_outputCount + o, for the report.
    std::vector<Outcome> m_outputOutcomes;
    size_t m_outputCount = 1;
    size_t m_filesWritten = 0;
    bool m_delivering = false;  // DeliverConvertResults is reporting
    // The last answer to the duplicate question: used again, unasked, when no observer answers.
    DuplicateChoice m_lastDuplicateChoice = DUPLICATE_RENAME;
};
