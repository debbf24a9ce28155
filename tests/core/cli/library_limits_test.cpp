// nivaro-cli library limits: the lab's limits set, listed and removed without the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/cli/commands.hpp"
#include "support/cli_outcome.hpp"
#include "support/scoped_data_home.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

using Outcome = testing::CliOutcome;

// Every test gets its own temporary folder and an empty library in it, so limits set in one test
// are not seen by the next.
class LibraryLimitsTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    // Declared after dir because its initializer uses dir: members are built in declaration order
    // and destroyed in reverse, so the folder outlives the data home that points into it.
    testing::ScopedDataHome data_home{(dir / "data").string()};

    // Takes args by value so the subcommand can be put in front without touching the caller's
    // list: {"list"} runs as "limits list".
    Outcome limits(std::vector<std::string> args) {
        args.insert(args.begin(), "limits");
        return testing::run_cli(run_library, args);
    }
};

TEST_F(LibraryLimitsTest, SetListAndRemove) {
    // A level of 0 is a real limit, not a missing one: the listing below must show "limit 0" for
    // both parameters.
    EXPECT_EQ(limits({"set", "Drinking water", "--type", "E.Coli TC Fresh Water", "--labels", "DW-",
                      "--ecoli", "0", "--coliforms", "0"})
                  .status,
              0);
    EXPECT_EQ(limits({"set", "Bathing", "--type", "Enterococci Sea Water", "--action-enterococci",
                      "100", "--enterococci", "185.5"})
                  .status,
              0);
    Outcome r = limits({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Drinking water\n"
              "  type: E.Coli TC Fresh Water\n"
              "  labels starting with: DW-\n"
              "  E. coli: limit 0 per 100 mL\n"
              "  total coliforms: limit 0 per 100 mL\n"
              "Bathing\n"
              "  type: Enterococci Sea Water\n"
              "  enterococci: action level 100, limit 185.5 per 100 mL\n");

    // Set again: its new levels in its place.
    EXPECT_EQ(
        limits({"set", "Drinking water", "--type", "E.Coli TC Fresh Water", "--ecoli", "1"}).status,
        0);
    // rfind with position 0 can match only at the start, so 0 means "begins with". The second set
    // named neither --labels nor --coliforms, and both lines are gone: set replaces the whole
    // entry instead of merging, and the entry stays ahead of Bathing.
    EXPECT_EQ(limits({"list"}).out.rfind("Drinking water\n  type: E.Coli TC Fresh Water\n"
                                         "  E. coli: limit 1 per 100 mL\nBathing\n",
                                         0),
              0u);

    EXPECT_EQ(limits({"remove", "Drinking water"}).status, 0);
    // Removing a name that is not there gives status 1; wrong usage and a missing reason give 2.
    r = limits({"remove", "Drinking water"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nivaro-cli library limits: no limit named Drinking water\n");
    EXPECT_EQ(limits({"list"}).out.rfind("Bathing\n", 0), 0u);

    // A library that asks for a reason with every change asks for one here too.
    std::ostringstream out, err;
    ASSERT_EQ(run_library({"settings", "--ask-for-reason", "yes", "--reason", "audit"}, out, err,
                          CliServices{}),
              0)
        << err.str();
    // The refused removal must leave Bathing in place, or the same command with a reason would
    // fail on the next call.
    r = limits({"remove", "Bathing"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("asks for a reason"), std::string::npos) << r.err;
    EXPECT_EQ(limits({"remove", "Bathing", "--reason", "season over"}).status, 0);
    EXPECT_EQ(limits({"list"}).out, "");
}

// Each case must end with status 2 and a message containing its text. All cases run on one
// library, so the empty listing at the end shows that none of them stored a limit.
TEST_F(LibraryLimitsTest, WrongUsesAreRefusedBeforeTheLibraryChanges) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"set", "X", "--type", "Tap water", "--ecoli", "0"}, "--type takes a measurement type"},
        {{"set", "X", "--type", "Enterococci Fresh Water", "--ecoli", "0"},
         "Enterococci Fresh Water reports no E. coli"},
        {{"set", "X", "--type", "E.Coli TC Sea Water", "--ecoli", "-1"}, "0 or more"},
        {{"set", "X", "--type", "E.Coli TC Sea Water", "--ecoli", "ten"}, "0 or more"},
        {{"set", "X", "--type", "E.Coli TC Sea Water"}, "needs a limit or an action level"},
        {{"set", "X", "--type", "E.Coli TC Sea Water", "--ecoli", "10", "--action-ecoli", "11"},
         "the E. coli action level 11 is above its limit 10"},
        {{"set", "X", "--ecoli", "5"}, "needs --type TYPE"},
        {{"set", "--type"}, "needs a NAME"},
        {{"set", "X", "--type", "E.Coli TC Sea Water", "--ecoli", "5", "--colour", "red"},
         "unknown option --colour"},
        {{"remove"}, "needs a NAME"},
        {{"drop", "X"}, "needs list, set or remove"},
    };
    for (const Case& c : cases) {
        const Outcome r = limits(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(limits({"list"}).out, "");
}

TEST_F(LibraryLimitsTest, ListShowsOnlyWhatIsOverALimitWhenAsked) {
    std::ostringstream out, err;
    ASSERT_EQ(run_library({"import", std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt"},
                          out, err, CliServices{}),
              0)
        << err.str();
    // E. coli of the sample's fresh-water datasets: 3.7e+06, 9 and 2006.
    ASSERT_EQ(limits({"set", "River", "--type", "E.Coli TC Fresh Water", "--ecoli", "2006"}).status,
              0);
    // The stream still holds what the import printed; without emptying it, those lines would be
    // counted with the listing.
    out.str("");
    ASSERT_EQ(run_library({"list", "--over-limit", "--format", "csv"}, out, err, CliServices{}), 0);
    const std::string listed = out.str();
    // Of 3.7e+06, 9 and 2006 against a limit of 2006, only the first counts: a value equal to the
    // limit is not over it.
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 2) << listed;  // header, dataset 2
    EXPECT_NE(listed.find("3.7e+06"), std::string::npos) << listed;
}

// --limits: convert and library export judge each dataset in the results table's two last
// columns, from the library's limits; without it the table has none.
TEST_F(LibraryLimitsTest, ResultsTablesJudgeWithTheLibrarysLimits) {
    const std::string capture = std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt";
    ASSERT_EQ(limits({"set", "River", "--type", "E.Coli TC Fresh Water", "--ecoli", "2006"}).status,
              0);
    std::ostringstream out, err;
    ASSERT_EQ(run_library({"import", capture}, out, err, CliServices{}), 0) << err.str();
    const auto table_of = [&](const std::string& folder) {
        return testing::read_file(dir / folder / "Nivaro_NV23-00412_results.csv");
    };
    const auto last_cells = [](const std::string& table) {
        std::vector<std::string> cells;
        std::istringstream lines(table);
        for (std::string line; std::getline(lines, line);) {
            // The inner rfind finds the last semicolon and the outer one searches from just before
            // it. In "a;River;over the limit" they are at 7 and 1, so the text from 2 on is
            // "River;over the limit".
            const auto second_last = line.rfind(';', line.rfind(';') - 1);
            cells.push_back(line.substr(second_last + 1));
        }
        return cells;
    };
    // One entry per line, header first. The dataset that no limit applies to keeps an empty Limit
    // cell; then 3.7e+06 is over 2006, while 9 and 2006 itself are within.
    const std::vector<std::string> judged{"Limit;Judgement", ";not judged", "River;over the limit",
                                          "River;within the limit", "River;within the limit"};
    ASSERT_EQ(run_convert({capture, "--out", (dir / "c").string(), "--table", "--limits"}, out, err,
                          CliServices{}),
              0)
        << err.str();
    EXPECT_EQ(last_cells(table_of("c")), judged);
    ASSERT_EQ(run_library({"export", "--out", (dir / "e").string(), "--table", "--limits"}, out,
                          err, CliServices{}),
              0)
        << err.str();
    // Convert reads the capture and export reads the imported datasets, yet both must write
    // identical tables; the cells checked above therefore hold for the export too.
    EXPECT_EQ(table_of("e"), table_of("c"));
    ASSERT_EQ(run_convert({capture, "--out", (dir / "plain").string(), "--table"}, out, err,
                          CliServices{}),
              0);
    EXPECT_EQ(table_of("plain").find("Judgement"), std::string::npos);
}

}  // namespace
}  // namespace nivaro::cli
