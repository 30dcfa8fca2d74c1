// SPDX-License-Identifier: GPL-3.0-or-later
// Planning the output paths of a run.
#include "core/convert/output_plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace {

struct FileIdHash {
    size_t operator()(const FileId& id) const
    {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.first) * 31 +
                                               static_cast<unsigned long long>(id.second));
    }
};

// What the file system says of each path, asked once: a plan looks at the same paths many
// times (a run of 100,000 entries may name one source and one output 100,000 times), and
// nothing is written while it plans. A folder's names are read once, so that the numbered
// names that are free (nearly all of them) cost no system call at all.
class PathFacts {
public:
    const std::optional<FileId>& Id(const std::string& path) { return Facts(path).id; }
    // True for anything there, a dangling link included.
    bool Exists(const std::string& path) { return Facts(path).exists; }

private:
    struct Fact {
        std::optional<FileId> id;
        bool exists = false;
    };
    struct Listing {
        bool read = false;  // false: the folder could not be listed; ask for each name
        std::unordered_set<std::string> names;
    };

    const Fact& Facts(const std::string& path)
    {
        auto found = m_facts.find(path);
        if (found != m_facts.end())
            return found->second;
        Fact fact;
        if (!IsSurelyAbsent(path)) {
            fact.id = IdentifyFile(path);
            struct stat st {};
            fact.exists = fact.id || (!path.empty() && ::lstat(path.c_str(), &st) == 0);
        }
        return m_facts.emplace(path, fact).first->second;
    }

    // True when the folder of `path` was listed and holds no entry of its name.
    bool IsSurelyAbsent(const std::string& path)
    {
        const size_t slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return false;
        auto listing = m_listings.find(folder);
        if (listing == m_listings.end())
            listing = m_listings.emplace(folder, List(folder)).first;
        return listing->second.read && listing->second.names.count(name) == 0;
    }

    static Listing List(const std::string& folder)
    {
        Listing listing;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return listing;
        errno = 0;
        while (const dirent* entry = ::readdir(dir))
            listing.names.insert(entry->d_name);
        listing.read = errno == 0;
        ::closedir(dir);
        return listing;
    }

    std::unordered_map<std::string, Fact> m_facts;
    std::unordered_map<std::string, Listing> m_listings;
};

// One key for each file a path may name: an existing file by its identity (links seen
// through), one still to be made by its folder resolved and its name. Resolving a folder costs
// several system calls; a run of 100,000 entries has few folders.
class Canonicals {
public:
    explicit Canonicals(PathFacts& facts) : m_facts(facts) {}

    std::string Of(const std::string& path)
    {
        if (const std::optional<FileId>& id = m_facts.Id(path))
            return "#" + std::to_string(id->first) + ":" + std::to_string(id->second);
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return Folder(".") + "/" + path;
        const std::string name = path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return CanonicalPath(path);
        return Folder(slash == 0 ? "/" : path.substr(0, slash)) + "/" + name;
    }

private:
    const std::string& Folder(const std::string& folder)
    {
        auto found = m_folders.find(folder);
        if (found == m_folders.end())
            found = m_folders.emplace(folder, CanonicalPath(folder)).first;
        return found->second;
    }

    PathFacts& m_facts;
    std::unordered_map<std::string, std::string> m_folders;
};

}  // namespace

std::optional<FileId> IdentifyFile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileId(st.st_dev, st.st_ino);
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    const std::optional<FileId> first = IdentifyFile(a);
    return first && first == IdentifyFile(b);
}

std::string CanonicalPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

std::string NumberedPath(const std::string& path, int n)
{
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = path.size();
    return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

std::string BaseName(const std::string& path)
{
    std::string base = path.substr(path.find_last_of('/') + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.resize(dot);
    return base;
}

std::string OutputPathFor(const std::string& folder, const NameTemplate& names,
                          const NameFields& fields)
{
    return folder + "/" + MakeName(names, fields) + "." + std::string(fields.format);
}

std::string OutputPathFor(const std::string& folder, const std::string& name, std::string_view word)
{
    NameFields fields;
    fields.name = BaseName(name);
    fields.format = word;
    return OutputPathFor(folder, NameTemplate(), fields);
}

struct OutputPlanner::State {
    Overwrite policy;
    OverwriteQuestion ask;
    PathFacts facts;
    Canonicals canonicals{facts};
    std::vector<std::optional<FileId>> sourceIds;
    // Every source once: a source shared by two entries is still each one's own.
    std::unordered_map<FileId, size_t, FileIdHash> sourceCount;
    std::unordered_set<std::string> taken;  // every output planned so far, resolved
    // Where the numbering of each output name goes on: n below it is known to be taken.
    std::unordered_map<std::string, int> nextNumber;

    // True when `path` is the source of an entry other than `self`.
    bool IsOtherSource(const std::string& path, size_t self)
    {
        if (sourceCount.empty())
            return false;
        const std::optional<FileId>& id = facts.Id(path);
        return id && id != sourceIds[self] && sourceCount.count(*id) != 0;
    }

    template <class IsFree>
    std::string NumberFrom(const std::string& path, size_t self, IsFree&& isFree)
    {
        int& n = nextNumber[path];
        for (n = n < 1 ? 1 : n;; ++n) {
            std::string candidate = NumberedPath(path, n);
            if (!IsOtherSource(candidate, self) && isFree(candidate)) {
                ++n;
                return candidate;
            }
        }
    }
};

OutputPlanner::OutputPlanner(const std::vector<std::string>& sources, Overwrite policy,
                             const std::atomic<bool>* stop, OverwriteQuestion ask)
    : m_state(std::make_unique<State>())
{
    m_state->policy = policy;
    m_state->ask = std::move(ask);
    m_state->sourceIds.resize(sources.size());
    for (size_t i = 0; i < sources.size() && !(stop && stop->load()); ++i) {
        m_state->sourceIds[i] = m_state->facts.Id(sources[i]);
        if (m_state->sourceIds[i])
            ++m_state->sourceCount[*m_state->sourceIds[i]];
    }
}

OutputPlanner::~OutputPlanner() = default;

PlannedOutput OutputPlanner::Plan(size_t index, const std::string& wanted)
{
    State& st = *m_state;
    PlannedOutput out;
    out.path = wanted;
    if (wanted.empty() || index >= st.sourceIds.size())
        return out;
    // An entry onto its own source keeps its name (no earlier output took it: outputs avoid
    // the other entries' sources); the first claim wins.
    const bool inPlace = st.sourceIds[index] && st.facts.Id(wanted) == st.sourceIds[index] &&
                         st.taken.insert(st.canonicals.Of(wanted)).second;
    if (!inPlace &&
        (st.IsOtherSource(wanted, index) || !st.taken.insert(st.canonicals.Of(wanted)).second)) {
        out.path = st.NumberFrom(wanted, index, [&](const std::string& candidate) {
            return st.taken.insert(st.canonicals.Of(candidate)).second;
        });
        out.renamed = true;
    }
    if (st.policy == Overwrite::Always || !st.facts.Exists(out.path))
        return out;
    Overwrite policy = st.policy;
    if (policy == Overwrite::Ask)
        policy = st.ask ? st.ask(out.path) : Overwrite::Rename;  // nobody to ask: lose nothing
    if (policy == Overwrite::Always)
        return out;
    if (policy == Overwrite::Never) {
        out.skipReason = "'" + out.path + "' exists";
        return out;
    }
    // Beside the existing file, under a name no other output of the run has.
    out.path = st.NumberFrom(out.path, index, [&](const std::string& candidate) {
        return !st.facts.Exists(candidate) && st.taken.insert(st.canonicals.Of(candidate)).second;
    });
    out.renamed = true;
    return out;
}

std::vector<PlannedOutput> PlanOutputs(const std::vector<PlanEntry>& entries, Overwrite policy,
                                       const std::atomic<bool>* stop, const OverwriteQuestion& ask)
{
    std::vector<std::string> sources;
    for (const PlanEntry& entry : entries)
        sources.push_back(entry.source);
    OutputPlanner planner(sources, policy, stop, ask);
    std::vector<PlannedOutput> plan(entries.size());
    for (size_t i = 0; i < entries.size() && !(stop && stop->load()); ++i)
        plan[i] = planner.Plan(i, entries[i].output);
    return plan;
}
