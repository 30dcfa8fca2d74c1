// SPDX-License-Identifier: GPL-3.0-or-later
// Fresh folders under the temporary folder, and files written into them, for the tests and the
// benchmarks alike.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The empty folder `name` under the temporary folder (testing::TempDir()), emptied first when
// it is there from an earlier run. It stays after the run, for a failed test to be looked at.
std::filesystem::path MakeFreshFolder(const std::string& name);

// MakeFreshFolder named after the running test: "<prefix><suite>_<test>".
std::filesystem::path MakeFolderForTest(const std::string& prefix);

// A folder of its own under the temporary folder ("<name>.XXXXXX", so that runs side by side
// do not meet), removed with all it holds when the object goes. Path() is empty when the
// folder could not be made.
class TempFolder {
public:
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Writes `bytes` to `path`, replacing what was there; false when they were not all written.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
bool WriteBytes(const std::filesystem::path& path, std::string_view text);

// Writes `bytes` to a file named `name` in the temporary folder and returns its path.
std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace testsupport
