// The image list model: the queued entries in list order, indexed by name, and its observers.
#pragma once

#include <map>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "core/item.h"
#include "core/observer.h"

class CItemList {
public:
    CItemList() = default;
    // Destroys every held entry.
    ~CItemList();
    CItemList(const CItemList&) = delete;
    CItemList& operator=(const CItemList&) = delete;

    // Appends an observer (not owned); no check for duplicates.
    void AddObserver(IObserver* observer);

    // Sorts a batch of paths: skips unsupported extensions, asks the observers about names
    // already held, and returns the entries to load in path order: new entries (owned by the
    // caller until committed with AddItem) and held entries re-pointed by a Replace answer.
    std::vector<CItem*> AddFiles(const wxArrayString& paths);
    // Commits an entry at the end of the list and indexes it by name; notifies nobody.
    void AddItem(CItem* item);
    // Destroys a new entry of a loading batch whose file could not be loaded.
    void DiscardItem(CItem* item);
    // Destroys a held entry and closes its gap; an entry not held is left alone.
    void RemoveItem(CItem* item);
    // RemoveItem for each, then OnListChanged when any was given.
    void RemoveItems(const std::vector<CItem*>& items);
    // Destroys every entry and notifies OnListChanged with an empty list.
    void Clear();
    // The held entry of that exact name, or null.
    CItem* FindByName(const wxString& name) const;
    // Turns `name` into one that no held entry and no new entry still loading has:
    // 'photo.jpg' -> 'photo_1.jpg', 'photo_2.jpg', ... A free name stays as it is.
    void MakeUniqueName(wxString& name) const;
    // Makes the running conversion skip the entries not converted yet.
    void StopConvert() { m_stop = true; }
    // A snapshot of the held entries in list order.
    std::vector<CItem*> GetItems() const { return m_items; }

private:
    bool IsNameTaken(const wxString& name) const;
    CItem* NewEntry(const wxString& path, const wxString& name);

    std::vector<CItem*> m_items;
    std::map<wxString, CItem*> m_byName;
    std::vector<IObserver*> m_observers;
    bool m_stop = false;
    // New entries handed out by AddFiles and not yet committed or discarded. Their names count
    // as taken, so two files of one name never end up sharing an output path.
    std::vector<CItem*> m_loading;
};
