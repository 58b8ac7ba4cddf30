// The region chooser: where the user is, and the regions nearest to them
// outside their own country that the account has enabled.
#include <future>

#include "cloud/remedy.h"
#include "regions/location.h"
#include "ui/literal.h"
#include "ui/region_rows.h"
#include "ui/tk/flex.h"
#include "ui/tk/list.h"
#include "ui/tk/modal.h"
#include "ui/ui.h"

namespace vorn {

namespace {

// What one location detection gives the chooser: a failure is a fallback,
// not an error page. So is an account that cannot say which regions it has
// enabled: the chooser then marks none.
struct Detection {
  std::optional<Location> loc;
  std::optional<Error> err;
  std::optional<RegionStatuses> statuses;
};

// Every account has us-east-1 enabled: it answers when the session's own
// region is one the account has not.
constexpr const char* enabledEverywhere = "us-east-1";

std::optional<RegionStatuses> askRegionStatuses(const Context& ctx, const std::string& region,
                                                const Auth& auth) {
  for (const std::string& where : {region, std::string(enabledEverywhere)}) {
    try {
      return NewAWS(ctx, where, auth).RegionOptInStatuses(ctx);
    } catch (const Error&) {
      if (where == enabledEverywhere) break;
    }
  }
  return std::nullopt;
}

}  // namespace

void ui::showRegion() {
  std::shared_ptr<tk::TextView> view = busy("Choosing a region");
  progressLine(*view, "locating you, to suggest the nearest region abroad...");
  job(
      [region = region, auth = auth](const Context& jobCtx) {
        auto statuses = std::async(std::launch::async, askRegionStatuses, jobCtx, region, auth);
        Detection found;
        try {
          found.loc = DetectLocation(jobCtx);
        } catch (const Error& e) {
          found.err = e;
        }
        found.statuses = statuses.get();
        return found;
      },
      [this](Detection found) {
        loc = std::move(found.loc);
        ranked = loc ? RankRegions(*loc) : UnrankedRegions();
        geoErr = std::move(found.err);
        regionStatuses = std::move(found.statuses);
        showRegionWith();
      },
      [this] { showMenu(); });
}

void ui::showRegionWith() {
  // Two rows whatever the width: a long reason is cut rather than push the
  // second line out of sight.
  auto status = std::make_shared<tk::TextView>();
  status->setDynamicColors(true).setWrap(false);
  status->setText(regionStatusText(loc, geoErr));

  auto list = std::make_shared<tk::List>();
  list->setBorder(true);
  list->setTitle(" Choose a region ");
  list->showSecondaryText(true);
  std::size_t first = firstChoice(ranked, regionStatuses);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const RegionChoice& row = ranked[i];
    RegionAccess access = regionAccess(regionStatuses, row.Code);
    list->addItem(regionMainText(row),
                  regionSecondaryText(regionNotes(row, loc.has_value(), i == first, access)), 0,
                  [this, code = std::string(row.Code), access] {
                    if (access == RegionAccess::notEnabled) {
                      refuseRegion(code);
                      return;
                    }
                    region = code;
                    confirmLaunch();
                  });
  }
  list->setCurrentItem(static_cast<int>(first));
  list->setDoneFunc([this] { showMenu(); });

  auto body = std::make_shared<tk::Flex>(tk::Flex::Column);
  body->addItem(status, 2, 0, false);
  body->addItem(list, 0, 1, true);
  show("region", frame(body, " Enter picks a region  |  Esc goes back"));
}

// A launch there would fail on the first call, blaming the key.
void ui::refuseRegion(const std::string& code) {
  WidgetPtr chooser = pages->page("region");
  auto modal = std::make_shared<tk::Modal>();
  modal->setText(literalText(regionNotEnabled("region " + code).text()));
  modal->addButtons({"OK"});
  modal->setDoneFunc([this, chooser](int, const std::string&) { show("region", chooser); });
  show("error", modal);
}

}  // namespace vorn
