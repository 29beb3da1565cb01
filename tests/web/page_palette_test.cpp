// The page's terminal shows the sixteen text colours as the screen's own table has them:
// the theme in web/page.js is written in the terminal's order (SGR 30-37, then 90-97).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "screen/palette.hpp"

namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

TEST(PagePalette, TheTerminalThemeIsTheScreensPalette) {
    std::ifstream file(RTK_PAGE_SCRIPT);
    ASSERT_TRUE(file) << RTK_PAGE_SCRIPT;
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    const std::size_t start = script.find("const pcColours = {");
    ASSERT_NE(start, std::string::npos);
    const std::string block = script.substr(start, script.find("};", start) - start);

    std::map<std::string, std::string> theme;
    const std::regex entry(R"((\w+): '(#[0-9a-fA-F]{6})')");
    for (auto match = std::sregex_iterator(block.begin(), block.end(), entry); match != std::sregex_iterator(); ++match) {
        theme[(*match)[1]] = lowerCase((*match)[2].str());
    }
    ASSERT_EQ(theme.size(), 16u);

    // The terminal's colours in ANSI order, and the PC colour number each one stands for.
    constexpr std::array<const char*, 8> ansiNames{"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};
    constexpr std::array<std::size_t, 8> pcNumber{0, 4, 2, 6, 1, 5, 3, 7};
    for (std::size_t ansi = 0; ansi < ansiNames.size(); ++ansi) {
        std::string bright = std::string("bright") + ansiNames[ansi];
        bright[6] = static_cast<char>(std::toupper(static_cast<unsigned char>(bright[6])));
        SCOPED_TRACE(ansiNames[ansi]);
        EXPECT_EQ(theme[ansiNames[ansi]], lowerCase(pcPalette[pcNumber[ansi]]));
        EXPECT_EQ(theme[bright], lowerCase(pcPalette[pcNumber[ansi] + 8]));
    }
}

}  // namespace
