// The fixed clock of the end-to-end runs must exist only in the test's own executable:
// the shipped program reads the system clock and holds nothing that reads the test's
// variable.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "child_process.hpp"

namespace {

const std::string shippedPath = RTK_E2E_SHIPPED;
const std::string fixedClockPath = RTK_E2E_PROGRAM;
constexpr const char* clockFunction = "readLocalTimeOfDay()";
constexpr const char* testVariable = "RTK_TEST_CLOCK";

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string symbols(const std::string& path) {
    ChildRequest request;
    request.argv = {"nm", "-C", path};
    const ChildResult result = runChild(request);
    EXPECT_TRUE(result.exited && result.status == 0) << "nm failed on " << path << ": " << result.errors;
    return result.output;
}

bool definesInText(const std::string& nmOutput, const std::string& name) {
    return nmOutput.find(" T " + name + "\n") != std::string::npos;
}

TEST(ClockSplit, ShippedProgramReadsTheSystemClockAndOnlyTheTestOneTheVariable) {
    const std::string shipped = symbols(shippedPath);
    const std::string fixed = symbols(fixedClockPath);
    ASSERT_FALSE(shipped.empty());
    ASSERT_FALSE(fixed.empty());

    EXPECT_TRUE(definesInText(shipped, clockFunction));
    EXPECT_TRUE(definesInText(fixed, clockFunction));
    // The real reading calls the C library's local time; the fixed one never does, which
    // shows that the archive's object was left out of the test executable.
    EXPECT_NE(shipped.find("localtime_r"), std::string::npos);
    EXPECT_EQ(fixed.find("localtime_r"), std::string::npos);

    EXPECT_EQ(fileBytes(shippedPath).find(testVariable), std::string::npos)
        << "the shipped program holds the test's clock variable";
    EXPECT_NE(fileBytes(fixedClockPath).find(testVariable), std::string::npos);
}

}  // namespace
