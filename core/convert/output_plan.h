// SPDX-License-Identifier: GPL-3.0-or-later
// Where each entry of a run is written, for the window and the command line alike: the output
// path of an entry, the numbering of names that collide, the test for one file under two
// names, and the policy for outputs that exist before the run.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "core/convert/name_template.h"

// What to do with an output file that exists before the run. Ask puts the question to a
// callback of the planner's, which answers with one of the others.
enum class Overwrite { Always, Never, Rename, Ask };

// Answers Ask for one existing file: Always, Never or Rename.
using OverwriteQuestion = std::function<Overwrite(const std::string& path)>;

// Which file a path names: device and inode.
using FileId = std::pair<dev_t, ino_t>;

// The file `path` names, following links; nothing when it names none.
std::optional<FileId> IdentifyFile(const std::string& path);

// True when both paths name one existing file, however each is spelled.
bool IsSameFile(const std::string& a, const std::string& b);

// One spelling for a path that need not exist: its existing folders resolved (links, "..",
// "."), the rest kept. A path that cannot be resolved comes back as it is.
std::string CanonicalPath(const std::string& path);

// 'dir/photo.png' -> 'dir/photo_3.png', as the list numbers a second 'photo.png'; a name
// without an extension gets the number at its end.
std::string NumberedPath(const std::string& path, int n);

// 'a/b.c.jpg' -> 'b.c': a file name without its folder and its last extension.
std::string BaseName(const std::string& path);

// The output path of an entry: the folder as given, one separator, the name `names` makes of
// `fields`, '.', the format word (fields.format). The one place that builds output paths.
std::string OutputPathFor(const std::string& folder, const NameTemplate& names,
                          const NameFields& fields);

// OutputPathFor with the default template: `name` (a file name) without its last extension.
std::string OutputPathFor(const std::string& folder, const std::string& name,
                          std::string_view word);

// One entry of a run: the file it reads, and its output path before any numbering.
struct PlanEntry {
    std::string source;
    std::string output;
};

// What the plan made of one entry.
struct PlannedOutput {
    std::string path;        // where the entry is written
    bool renamed = false;    // numbered: another entry, or an existing file, had its name
    std::string skipReason;  // set when Overwrite::Never leaves the entry out
};

// Plans the outputs of a run one entry after the other, in entry order, by the rule of
// PlanOutputs: for a run whose names are known only once each picture is made. Main thread.
class OutputPlanner {
public:
    // `sources[i]` is the file entry i reads. Stops reading them once `stop` is set.
    OutputPlanner(const std::vector<std::string>& sources, Overwrite policy,
                  const std::atomic<bool>* stop = nullptr, OverwriteQuestion ask = {});
    ~OutputPlanner();
    OutputPlanner(const OutputPlanner&) = delete;
    OutputPlanner& operator=(const OutputPlanner&) = delete;

    // Where entry `index` goes, given the path its settings ask for. Each entry once, in order.
    PlannedOutput Plan(size_t index, const std::string& wanted);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The outputs of a whole run, in entry order. An entry converted onto its own source keeps its
// path (the first that does). Every other entry whose output is another entry's output or
// another entry's source is given the first of name_1.ext, name_2.ext, ... that is neither, so
// no output replaces another of the run and no source is destroyed before or after it is read,
// whatever order the workers go in. Then `policy` for outputs that exist: Always replaces them,
// Never skips the entry (saying "'path' exists"), Rename numbers the output beside the file.
// Files are compared by identity and folders by their resolved spelling, so links and other
// spellings are seen through. Linear in the entries, however many share a name. Returns early,
// with the plan so far, once `stop` is set.
std::vector<PlannedOutput> PlanOutputs(const std::vector<PlanEntry>& entries, Overwrite policy,
                                       const std::atomic<bool>* stop = nullptr,
                                       const OverwriteQuestion& ask = {});
