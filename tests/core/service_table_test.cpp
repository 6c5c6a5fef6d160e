// The service table that the dispatch and the client's names are built from, against the
// guide's tables of services that a programmer reads.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "contract/service_table.h"

namespace {

std::map<u16, std::string> tableRows() {
    std::map<u16, std::string> rows;
#define KORVEL_ROW(code, name) EXPECT_TRUE(rows.emplace(code, #name).second) << #name " has a code of another row";
    KORVEL_SERVICE_TABLE(KORVEL_ROW)
#undef KORVEL_ROW
    return rows;
}

// Rows such as "| 1403h / 1404h | `DtrOn` / `DtrOff` | ...": the codes of the first column
// paired in order with the names of the second.
std::map<u16, std::string> guideRows() {
    std::ifstream guide(KORVEL_SOURCE_DIR "/docs/guide.md");
    EXPECT_TRUE(guide) << "docs/guide.md cannot be read";
    const std::regex row(R"(^\| ([0-9A-F]{4}h[^|]*)\| ([^|]*)\|)");
    const std::regex code(R"(([0-9A-F]{4})h)");
    const std::regex name("`([A-Za-z0-9]+)`");
    std::map<u16, std::string> rows;
    for (std::string line; std::getline(guide, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        const std::string codes = m[1], names = m[2];
        auto c = std::sregex_iterator(codes.begin(), codes.end(), code);
        auto n = std::sregex_iterator(names.begin(), names.end(), name);
        const auto end = std::sregex_iterator();
        if (n == end) continue;  // a table of INT 14h requests or results, not of services
        for (; c != end && n != end; ++c, ++n)
            EXPECT_TRUE(rows.emplace(u16(std::stoul((*c)[1], nullptr, 16)), (*n)[1]).second) << line;
        EXPECT_TRUE(c == end && n == end) << "codes and names do not pair up: " << line;
    }
    return rows;
}

}  // namespace

TEST(ServiceTable, HoldsEveryServiceOnceAsTheGuideNamesIt) {
    const auto table = tableRows();
    EXPECT_EQ(table.size(), 66u);
    EXPECT_EQ(guideRows(), table);
}
