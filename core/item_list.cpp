// The image list model.
#include "core/item_list.h"

#include <algorithm>

#include "app/app_settings.h"
#include "core/format_table.h"

CItemList::~CItemList()
{
    for (CItem* item : m_items)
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
    MakeUniqueName(item->m_name);
    m_loading.push_back(item);
    return item;
}

std::vector<CItem*> CItemList::AddFiles(const wxArrayString& paths)
{
    AppSettings* settings = AppSettings::GetInstance();
    settings->m_applyToAll = false;
    std::vector<CItem*> batch;
    for (const wxString& path : paths) {
        if (GetImageType(GetFileExt(path)) == ImageType::None)
            continue;
        const wxString name = GetFileFullName(path);
        CItem* held = FindByName(name);
        if (!held) {
            batch.push_back(NewEntry(path, name));
            continue;
        }
        if (!settings->m_applyToAll)
            for (IObserver* observer : m_observers)
                observer->OnDuplicateFile(name);
        switch (settings->m_duplicateChoice) {
        case DUPLICATE_CANCEL:
            return batch;
        case DUPLICATE_IGNORE:
            break;
        case DUPLICATE_REPLACE:
            held->m_path = path;
            held->m_replaced = true;
            batch.push_back(held);
            break;
        default:
            batch.push_back(NewEntry(path, name));
            break;
        }
    }
    return batch;
}

void CItemList::AddItem(CItem* item)
{
    m_loading.erase(std::remove(m_loading.begin(), m_loading.end(), item), m_loading.end());
    m_items.push_back(item);
    m_byName[item->m_name] = item;
}

void CItemList::DiscardItem(CItem* item)
{
    const auto it = std::find(m_loading.begin(), m_loading.end(), item);
    if (it == m_loading.end())
        return;
    m_loading.erase(it);
    delete item;
}

void CItemList::RemoveItem(CItem* item)
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_byName.erase(item->m_name);
    delete item;
    m_items.erase(it);
}

void CItemList::RemoveItems(const std::vector<CItem*>& items)
{
    for (CItem* item : items)
        RemoveItem(item);
    if (items.empty())
        return;
    const std::vector<CItem*> snapshot = GetItems();
    for (IObserver* observer : m_observers)
        observer->OnListChanged(snapshot);
}

void CItemList::Clear()
{
    for (CItem* item : m_items)
        delete item;
    m_items.clear();
    m_byName.clear();
    const std::vector<CItem*> empty;
    for (IObserver* observer : m_observers)
        observer->OnListChanged(empty);
}

CItem* CItemList::FindByName(const wxString& name) const
{
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

bool CItemList::IsNameTaken(const wxString& name) const
{
    if (FindByName(name))
        return true;
    return std::any_of(m_loading.begin(), m_loading.end(),
                       [&](const CItem* item) { return item->m_name == name; });
}

void CItemList::MakeUniqueName(wxString& name) const
{
    const wxString base = GetFileName(name);
    const wxString ext = GetFileExt(name);
    for (int n = 1; IsNameTaken(name); ++n)
        name = wxString::Format("%s_%d.%s", base, n, ext);
}
