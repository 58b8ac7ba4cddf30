// The region chooser: where the user is, and the regions nearest to them
// outside their own country.
#include "regions/location.h"
#include "ui/region_rows.h"
#include "ui/tk/flex.h"
#include "ui/tk/list.h"
#include "ui/ui.h"

namespace vorn {

namespace {

// What one location detection gives the chooser: a failure is a fallback,
// not an error page.
struct Detection {
  std::optional<Location> loc;
  std::optional<Error> err;
};

}  // namespace

void ui::showRegion() {
  std::shared_ptr<tk::TextView> view = busy("Choosing a region");
  progressLine(*view, "locating you, to suggest the nearest region abroad...");
  job(
      [](const Context& jobCtx) {
        try {
          return Detection{DetectLocation(jobCtx), std::nullopt};
        } catch (const Error& e) {
          return Detection{std::nullopt, e};
        }
      },
      [this](Detection found) {
        loc = std::move(found.loc);
        ranked = loc ? RankRegions(*loc) : UnrankedRegions();
        geoErr = std::move(found.err);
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
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const RegionChoice& row = ranked[i];
    list->addItem(regionMainText(row),
                  regionSecondaryText(regionNotes(row, loc.has_value(), i == 0)), 0,
                  [this, code = std::string(row.Code)] {
                    region = code;
                    confirmLaunch();
                  });
  }
  list->setCurrentItem(0);
  list->setDoneFunc([this] { showMenu(); });

  auto body = std::make_shared<tk::Flex>(tk::Flex::Column);
  body->addItem(status, 2, 0, false);
  body->addItem(list, 0, 1, true);
  show("region", frame(body, " Enter picks a region  |  Esc goes back"));
}

}  // namespace vorn
