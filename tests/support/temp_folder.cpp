// SPDX-License-Identifier: GPL-3.0-or-later
// Fresh folders and written files for the tests and the benchmarks.
#include "support/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

namespace testsupport {

namespace fs = std::filesystem;

// Makes folders under GoogleTest's temporary folder and writes files for tests. Folders with a
// fixed name are emptied when asked for again, while a TempFolder gets a unique name and is
// deleted by its destructor. Both WriteBytes forms end in the same binary stream write, and
// WriteTempFile goes through them.
std::filesystem::path MakeFreshFolder(const std::string& name)
{
    const fs::path folder = fs::path(testing::TempDir()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::filesystem::path MakeFolderForTest(const std::string& prefix)
{
    // There is test info only while a test runs, so this must be called from a fixture or test
    // body.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return MakeFreshFolder(prefix + info->test_suite_name() + "_" + info->name());
}

TempFolder::TempFolder(const std::string& name)
{
    // mkdtemp fills in the six X's in place, so it needs this writable copy.
    std::string pattern = (fs::path(testing::TempDir()) / (name + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;  // nothing to be done about a folder that will not go
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    return WriteBytes(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool WriteBytes(const std::filesystem::path& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
    // Buffered bytes may reach the disk only here, so the state is tested after closing.
    out.close();
    return static_cast<bool>(out);
}

std::string WriteTempFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = testing::TempDir() + name;
    WriteBytes(path, bytes);
    return path;
}

}  // namespace testsupport
