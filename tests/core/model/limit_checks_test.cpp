/*
 * Checks what is accepted when a limit is entered: first the text of one level, then the whole
 * limit. parse_level yields an empty optional for refused text, and limit_problem yields a
 * message, empty when the limit can be used.
 */
#include "core/model/limit_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace nivaro {
namespace {

TEST(LimitChecks, ALevelIsACountPer100mLOfZeroOrMore) {
    EXPECT_EQ(parse_level("0"), 0.0);
    EXPECT_EQ(parse_level("2.5"), 2.5);
    // A decimal comma, non-finite numbers and 1e16 are refused as well as plain non-numbers.
    for (const char* refused : {"", "-1", "ten", "1,5", "nan", "inf", "1e16"})
        EXPECT_FALSE(parse_level(refused)) << refused;
}

TEST(LimitChecks, OnlyALimitTheLabCanUseIsSet) {
    // Fills the levels of one count kind only, action level before limit.
    const auto make = [](std::string name, std::string type, CountKind kind,
                         std::optional<double> action, std::optional<double> limit) {
        Limit l;
        l.name = std::move(name);
        l.type = std::move(type);
        l.of(kind) = {action, limit};
        return l;
    };
    struct Case {
        Limit limit;
        std::string says;  // empty: accepted
    };
    // An unset level is nullopt, not 0, since a limit of 0 is valid. The action level may equal
    // the limit (5 and 5) but not exceed it (11 and 10).
    const Case cases[] = {
        {make("DW", "E.Coli TC Fresh Water", CountKind::EColi, std::nullopt, 0), ""},
        {make("DW", "E.Coli TC Fresh Water", CountKind::Coliforms, 5, 5), ""},
        {make("Bathing", "Enterococci Sea Water", CountKind::Enterococci, 100, std::nullopt), ""},
        {make("", "E.Coli TC Fresh Water", CountKind::EColi, std::nullopt, 0), "needs a name"},
        {make("X", "Tap water", CountKind::EColi, std::nullopt, 0), "must be a measurement type"},
        {make("X", "Enterococci Fresh Water", CountKind::EColi, std::nullopt, 0),
         "Enterococci Fresh Water reports no E. coli"},
        {make("X", "E.Coli TC Fresh Water", CountKind::EColi, std::nullopt, std::nullopt),
         "needs a limit or an action level"},
        {make("X", "E.Coli TC Fresh Water", CountKind::Coliforms, 11, 10),
         "the total coliforms action level 11 is above its limit 10"},
    };
    // An accepted limit needs an exactly empty message; a refused one only has to contain the
    // given words.
    for (const Case& c : cases) {
        const std::string problem = limit_problem(c.limit);
        if (c.says.empty())
            EXPECT_EQ(problem, "") << c.limit.name;
        else
            EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    }
    const std::vector<std::string> types = limit_types();
    EXPECT_NE(std::find(types.begin(), types.end(), "Enterococci Sea Water"), types.end());
}

}  // namespace
}  // namespace nivaro
