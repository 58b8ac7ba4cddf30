#include "ui/region_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

RegionChoice choice(std::string_view code, double km, bool sameCountry) {
  RegionChoice row{*RegionByCode(code), km, sameCountry};
  return row;
}

TEST(RegionRows, MainTextPadsTheCodeTo16Columns) {
  EXPECT_EQ(regionMainText(choice("ap-northeast-1", 0, false)), "ap-northeast-1   Tokyo, JP");
  EXPECT_EQ(regionMainText(choice("us-east-1", 0, false)), "us-east-1        N. Virginia, US");
}

TEST(RegionRows, NotesInOrderJoinedByDashes) {
  // An opt-in region nearest to the user: distance, opt-in note, suggestion.
  RegionChoice hongKong = choice("ap-east-1", 1234.6, false);
  std::vector<std::string> notes = regionNotes(hongKong, true, true, RegionAccess::unknown);
  EXPECT_THAT(notes,
              ElementsAre("1235 km away", "[yellow]needs enabling in your AWS account[white]",
                          "[green]suggested[white]"));
  EXPECT_EQ(regionSecondaryText(notes),
            "    1235 km away  -  [yellow]needs enabling in your AWS account[white]  -  "
            "[green]suggested[white]");

  // In the user's own country: never suggested, even first.
  EXPECT_THAT(regionNotes(choice("ap-northeast-2", 12.4, true), true, true, RegionAccess::enabled),
              ElementsAre("12 km away", "[red]in your own country - will not get you out[white]"));
  // Not first: no suggestion.
  EXPECT_THAT(
      regionNotes(choice("ap-northeast-1", 1158, false), true, false, RegionAccess::enabled),
      ElementsAre("1158 km away"));
}

TEST(RegionRows, WithoutALocationNoDistanceAndNoSuggestion) {
  EXPECT_THAT(regionNotes(choice("af-south-1", 0, false), false, true, RegionAccess::unknown),
              ElementsAre("[yellow]needs enabling in your AWS account[white]"));
  std::vector<std::string> none =
      regionNotes(choice("ap-northeast-2", 0, false), false, true, RegionAccess::unknown);
  EXPECT_THAT(none, IsEmpty());
  EXPECT_EQ(regionSecondaryText(none), "    ");
}

TEST(RegionRows, LocatedInKoreaTheNearestAbroadLeadsAndHomeComesLast) {
  std::vector<RegionChoice> rows = RankRegions({"KR", "Seoul", 37.5665, 126.978});
  EXPECT_EQ(rows.front().Code, "ap-northeast-3");
  EXPECT_EQ(regionNotes(rows.front(), true, true, RegionAccess::unknown).back(),
            "[green]suggested[white]");
  EXPECT_EQ(rows.back().Code, "ap-northeast-2");
  EXPECT_EQ(regionNotes(rows.back(), true, false, RegionAccess::unknown)[1],
            "[red]in your own country - will not get you out[white]");
}

// What the account says of its regions decides the first choice and the
// marks; without an answer, the catalogue's opt-in flag stands.
TEST(RegionRows, TheAccountsEnabledRegionsComeFirstAndTheOthersAreMarked) {
  std::vector<RegionChoice> rows = {
      choice("ap-east-1", 2000, false), choice("ap-northeast-3", 800, false),
      choice("ap-northeast-1", 1100, false), choice("ap-northeast-2", 10, true)};
  RegionStatuses statuses = {{"ap-east-1", "not-opted-in"},
                             {"ap-northeast-3", "opt-in-not-required"},
                             {"ap-northeast-1", "opt-in-not-required"},
                             {"ap-northeast-2", "opt-in-not-required"},
                             {"me-south-1", "opted-in"}};
  struct Case {
    const char* what;
    std::optional<RegionStatuses> statuses;
    std::size_t first;
  };
  std::vector<Case> cases = {
      {"not known: the first abroad", std::nullopt, 0},
      {"the first abroad that is enabled", statuses, 1},
      {"one the answer does not name is not taken for enabled",
       RegionStatuses{{"ap-east-1", "not-opted-in"}, {"ap-northeast-1", "opted-in"}}, 2},
      {"only home is enabled: the first", RegionStatuses{{"ap-northeast-2", "opted-in"}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(firstChoice(rows, c.statuses), c.first) << c.what;

  EXPECT_EQ(regionAccess(statuses, "ap-east-1"), RegionAccess::notEnabled);
  EXPECT_EQ(regionAccess(statuses, "me-south-1"), RegionAccess::enabled);
  EXPECT_EQ(regionAccess(statuses, "af-south-1"), RegionAccess::unknown);
  EXPECT_EQ(regionAccess(std::nullopt, "ap-east-1"), RegionAccess::unknown);
  EXPECT_THAT(regionNotes(rows[0], true, false, RegionAccess::notEnabled),
              ElementsAre("2000 km away", "[yellow]not enabled in your AWS account[white]"));
  // An opt-in region the account has enabled needs no note.
  EXPECT_THAT(regionNotes(choice("me-south-1", 0, false), false, true, RegionAccess::enabled),
              IsEmpty());
}

TEST(RegionStatus, SaysWhereOrWhyNotAndShowsOutsideTextLiterally) {
  EXPECT_EQ(regionStatusText(Location{"KR", "Seoul", 37.5, 127}, std::nullopt),
            "  you appear to be in [white]Seoul, KR[darkgray] - suggesting the closest region "
            "[white]outside[darkgray] KR");
  EXPECT_EQ(regionStatusText(Location{"DE", "", 52, 13}, std::nullopt),
            "  you appear to be in [white]DE[darkgray] - suggesting the closest region "
            "[white]outside[darkgray] DE");
  EXPECT_EQ(regionStatusText(Location{"KR", "[red]\x1b]0;x\aSeoul", 37.5, 127}, std::nullopt),
            "  you appear to be in [white][red[]\\x1b]0;x\\x07Seoul, KR[darkgray] - suggesting the "
            "closest region [white]outside[darkgray] KR");
  EXPECT_EQ(regionStatusText(std::nullopt, Error("ipapi.co: HTTP 429 [rate]")),
            "  [yellow]could not detect your location[white] [darkgray](ipapi.co: HTTP 429 "
            "[rate[])[white]\n  [darkgray]listing every region alphabetically - pick one yourself");
  EXPECT_EQ(regionStatusText(std::nullopt, std::nullopt), "");
}

}  // namespace
}  // namespace vorn
