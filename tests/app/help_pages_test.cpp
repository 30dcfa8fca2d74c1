// SPDX-License-Identifier: GPL-3.0-or-later
// The help pages, which the help file is compiled from and the web browser shows as they are.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const fs::path kPages = fs::path(RODIVIVAZ_TEST_DATA) / ".." / ".." / "help" / "src";

std::string Read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i)
        found.push_back((*i)[1]);
    return found;
}

// Every page is in the help file, in its contents, and (for the browser, which has no contents
// beside the page) reachable from the first page; every link leads to a page and a place there.
TEST(HelpPages, EveryPageIsReachableAndEveryLinkLeadsSomewhere)
{
    std::set<std::string> pages;
    for (const auto& entry : fs::directory_iterator(kPages))
        if (entry.path().extension() == ".html")
            pages.insert(entry.path().filename().string());
    ASSERT_TRUE(pages.count("index.html"));

    const std::string project = Read(kPages / "ZezoVadozAvodovido.hhp");
    const std::string files = project.substr(project.find("[FILES]"));
    const std::string contents = Read(kPages / "toc.hhc");
    std::set<std::string> reached{"index.html"};
    std::vector<std::string> toVisit{"index.html"};
    const std::regex link(R"(href="([^"]*)\")");
    const std::regex place(R"(id="([^"]*)\")");
    while (!toVisit.empty()) {
        const std::string page = toVisit.back();
        toVisit.pop_back();
        for (const std::string& target : Matches(Read(kPages / page), link)) {
            if (target.rfind("http", 0) == 0 || target.rfind("mailto:", 0) == 0)
                continue;
            const std::string file = target.substr(0, target.find('#'));
            EXPECT_TRUE(pages.count(file)) << page << " links to " << target;
            if (!pages.count(file))
                continue;
            if (const size_t hash = target.find('#'); hash != std::string::npos) {
                const auto ids = Matches(Read(kPages / file), place);
                EXPECT_NE(std::find(ids.begin(), ids.end(), target.substr(hash + 1)), ids.end())
                    << page << " links to " << target;
            }
            if (reached.insert(file).second)
                toVisit.push_back(file);
        }
    }
    for (const std::string& page : pages) {
        EXPECT_TRUE(reached.count(page)) << page << " cannot be reached from index.html";
        EXPECT_NE(files.find("\n" + page + "\n"), std::string::npos) << page << " not in the .hhp";
        EXPECT_NE(contents.find("value=\"" + page + "\""), std::string::npos)
            << page << " not in toc.hhc";
    }
}

}  // namespace
