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
  std::vector<std::string> notes = regionNotes(hongKong, true, true);
  EXPECT_THAT(notes,
              ElementsAre("1235 km away", "[yellow]needs enabling in your AWS account[white]",
                          "[green]suggested[white]"));
  EXPECT_EQ(regionSecondaryText(notes),
            "    1235 km away  -  [yellow]needs enabling in your AWS account[white]  -  "
            "[green]suggested[white]");

  // In the user's own country: never suggested, even first.
  EXPECT_THAT(regionNotes(choice("ap-northeast-2", 12.4, true), true, true),
              ElementsAre("12 km away", "[red]in your own country - will not get you out[white]"));
  // Not first: no suggestion.
  EXPECT_THAT(regionNotes(choice("ap-northeast-1", 1158, false), true, false),
              ElementsAre("1158 km away"));
}

TEST(RegionRows, WithoutALocationNoDistanceAndNoSuggestion) {
  EXPECT_THAT(regionNotes(choice("af-south-1", 0, false), false, true),
              ElementsAre("[yellow]needs enabling in your AWS account[white]"));
  std::vector<std::string> none = regionNotes(choice("ap-northeast-2", 0, false), false, true);
  EXPECT_THAT(none, IsEmpty());
  EXPECT_EQ(regionSecondaryText(none), "    ");
}

TEST(RegionRows, LocatedInKoreaTheNearestAbroadLeadsAndHomeComesLast) {
  std::vector<RegionChoice> rows = RankRegions({"KR", "Seoul", 37.5665, 126.978});
  EXPECT_EQ(rows.front().Code, "ap-northeast-3");
  EXPECT_EQ(regionNotes(rows.front(), true, true).back(), "[green]suggested[white]");
  EXPECT_EQ(rows.back().Code, "ap-northeast-2");
  EXPECT_EQ(regionNotes(rows.back(), true, false)[1],
            "[red]in your own country - will not get you out[white]");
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
