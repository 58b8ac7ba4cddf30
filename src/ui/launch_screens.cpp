// Launch confirmation, the launch itself with live progress, and the
// result page with the new server's credentials.
#include <fmt/format.h>

#include "artifacts/fingerprint.h"
#include "artifacts/links.h"
#include "artifacts/sheet.h"
#include "base/quote.h"
#include "billing/estimate.h"
#include "launch/launch.h"
#include "ui/launch_text.h"
#include "ui/qr_view.h"
#include "ui/tk/button.h"
#include "ui/tk/flex.h"
#include "ui/tk/form.h"
#include "ui/ui.h"

namespace vorn {

namespace {

// The result's text view: Tab moves on to the button, and the keys named
// in the hint show the phone link as a QR code, and every link whole.
class ResultView : public tk::TextView {
 public:
  ResultView(std::function<void()> showQR, std::function<void()> showLinks)
      : showQR_(std::move(showQR)), showLinks_(std::move(showLinks)) {}

  bool handleKey(const tk::Key& key) override {
    if (key.code == tk::Key::Rune && key.rune == qrKey) {
      showQR_();
      return true;
    }
    if (key.code == tk::Key::Rune && key.rune == linksKey) {
      showLinks_();
      return true;
    }
    return tk::TextView::handleKey(key);
  }

  static constexpr char32_t qrKey = U'p';
  static constexpr char32_t linksKey = U'w';

 private:
  std::function<void()> showQR_;
  std::function<void()> showLinks_;
};

struct Launched {
  Deployment record;
  ArtifactPaths paths;
  std::optional<Error> unsaved;
};

// The rows a bordered form of `fields` fields and a row of buttons takes
// without blank rows between them, which a 24-row window cannot spare once
// the question and its note are above.
int formHeight(int fields) { return 2 + fields + 1; }

// "20000-40000" holds 11 bytes.
constexpr std::size_t hopPortsFieldBytes = 11;

// The port range field's hopping range: none when it is left empty.
std::optional<PortRange> readHopPorts(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    return parseHopPorts(text);
  } catch (const Error& e) {
    throw Error(fmt::format("port range {}: ", goQuote(text)), e);
  }
}

}  // namespace

void ui::confirmLaunch() {
  LaunchOptions options = DefaultLaunchOptions();
  std::optional<Region> entry = RegionByCode(region);
  if (!entry) {  // a region from the catalogue's own rows or the checked flag
    errorModal(errorf("unknown region {}", region), [this] { showMenu(); });
    return;
  }
  // No note to enable an opt-in region that the account has enabled.
  if (regionAccess(regionStatuses, region) == RegionAccess::enabled) entry->OptIn = false;
  busy("Reading the prices in " + region);
  job(
      [region = region, auth = auth, options](const Context& jobCtx) {
        AWS session = NewAWS(jobCtx, region, auth);
        return costEstimate(
            currentPrices(jobCtx, session, region, options.InstanceType), options.VolumeSizeGB,
            options.Cdn ? std::optional(currentCdnPrices(jobCtx, session)) : std::nullopt);
      },
      [this, entry = *entry, options](const std::string& cost) {
        showLaunchForm(launchConfirmText(entry, options, loc, cost), options);
      },
      [this] { showMenu(); });
}

void ui::showLaunchForm(const std::string& question, const LaunchOptions& defaults) {
  auto chosen = std::make_shared<LaunchOptions>(defaults);
  auto text = std::make_shared<tk::TextView>();
  text->setScrollable(true).setWordWrap(true);
  text->setBorder(true);
  // No blank rows inside the border: with the form below, 24 rows leave the
  // text 14, enough for the question and its notes.
  text->setMargins(0, 0, 2, 2);
  text->setText(question);

  auto form = std::make_shared<tk::Form>();
  form->setBorder(true);
  form->setTitle(" Options ");
  // First, so that Shift-Tab from Launch still reaches the fields below them.
  form->addDropDown("XHTTP route ", {"off", "on"}, defaults.XHTTPPort ? 1 : 0,
                    [chosen](int index, const std::string&) {
                      chosen->XHTTPPort =
                          index == 1 ? std::optional(defaultXHTTPPort) : std::nullopt;
                    });
  form->addDropDown("CDN route   ", {"off", "on"}, defaults.Cdn ? 1 : 0,
                    [chosen](int index, const std::string&) { chosen->Cdn = index == 1; });
  form->addDropDown("Fingerprint ", {fingerprints.begin(), fingerprints.end()}, 0,
                    [chosen](int, const std::string& name) { chosen->Fingerprint = name; });
  auto hopPorts = std::make_shared<std::string>();
  form->addInputField("Port range  ", hopPortsFieldBytes,
                      [hopPorts](const std::string& text) { *hopPorts = text; });
  form->addButton("Launch", [this, chosen, hopPorts] {
    try {
      chosen->HopPorts = readHopPorts(*hopPorts);
    } catch (const Error& e) {
      WidgetPtr page = pages->page("launch");
      errorModal(e, [this, page] { show("launch", page); });
      return;
    }
    doLaunch(*chosen);
  });
  form->addButton("Cancel", [this] { showMenu(); });
  // Launch, the first button, comes after the fields: Enter alone launches.
  constexpr int fields = 4;
  form->setFocusedItem(fields);
  form->setUnusedKeyFunc([this, text](const tk::Key& key) {
    if (key.code == tk::Key::Esc) {
      showMenu();
      return true;
    }
    return (key.code == tk::Key::PageUp || key.code == tk::Key::PageDown) && text->handleKey(key);
  });

  auto hint = std::make_shared<tk::TextView>();
  hint->setDynamicColors(true);
  hint->setText("[darkgray] Tab/Shift-Tab move  |  Enter selects  |  Esc goes back");
  auto page = std::make_shared<tk::Flex>(tk::Flex::Column);
  page->addItem(text, 0, 1, false);
  page->addItem(form, formHeight(fields), 0, true);
  page->addItem(hint, 1, 0, false);
  show("launch", page);
}

void ui::doLaunch(const LaunchOptions& options) {
  std::shared_ptr<tk::TextView> view = busy("Launching in " + region);
  job(
      [region = region, auth = auth, options, progress = progressTo(view)](const Context& jobCtx) {
        AWS session = NewAWS(jobCtx, region, auth);
        LaunchResult launched =
            Launch(jobCtx, session, PlanLaunch(options, session.Region), progress);
        ArtifactPaths paths = WriteArtifacts(launched.record, "");
        return Launched{std::move(launched.record), std::move(paths), std::move(launched.unsaved)};
      },
      [this](Launched done) {
        showResult(done.record, done.paths.credPath, done.paths.singboxPath, "menu",
                   [this] { showMenu(); });
        if (!done.unsaved) return;
        WidgetPtr result = pages->page("result");
        errorModal(*done.unsaved, [this, result] { show("result", result); });
      },
      [this] { showMenu(); });
}

void ui::showResult(const Deployment& d, const std::string& credPath, const std::string& sbPath,
                    const std::string& backTo, std::function<void()> back) {
  showSheet(d, "Server ready - deployment " + d.ID,
            resultText(CredentialsText(d.Params(), d), credPath, sbPath), backTo, std::move(back));
}

void ui::showSheet(const Deployment& d, const std::string& title, const std::string& text,
                   const std::string& backTo, std::function<void()> back) {
  auto view = std::make_shared<ResultView>([this, params = d.Params()] { showPhoneQR(params); },
                                           [this, params = d.Params()] { showWholeLinks(params); });
  view->setDynamicColors(true).setScrollable(true).setWrap(false);
  view->setBorder(true);
  view->setTitle(" " + title + " ");
  view->setText(text);

  auto button = std::make_shared<tk::Button>("Back to " + backTo, std::move(back));
  // Weak: each holding the other would keep both alive for ever.
  button->setExitFunc(
      [this, view = std::weak_ptr(view)](tk::Key::Code) { app->setFocus(view.lock()); });
  view->setDoneFunc([this, button = std::weak_ptr(button)](tk::Key::Code code) {
    if (code == tk::Key::Tab || code == tk::Key::Backtab) app->setFocus(button.lock());
  });

  auto body = std::make_shared<tk::Flex>(tk::Flex::Column);
  body->addItem(view, 0, 1, true);
  body->addItem(button, 1, 0, false);
  // 80 columns hold it whole.
  show("result", frame(body, " Arrows scroll | Tab then Enter for the " + backTo +
                                 " | p phone QR code | w whole links"));
}

// A page of its own, without the banner: a phone link's code needs most of
// a small window.
void ui::showPhoneQR(const ClientParams& params) {
  constexpr int hintRows = 1;
  WidgetPtr result = pages->page("result");
  auto back = [this, result] { show("result", result); };
  std::shared_ptr<QRView> qr;
  try {
    qr = std::make_shared<QRView>(phoneLink(params), hintRows, back);
  } catch (const Error& e) {
    errorModal(e, back);
    return;
  }
  qr->setBorder(true);
  qr->setTitle(" Phone link - scan it with the app ");
  auto hint = std::make_shared<tk::TextView>();
  hint->setDynamicColors(true);
  hint->setText("[darkgray] Esc or Enter goes back to the server's links");
  auto page = std::make_shared<tk::Flex>(tk::Flex::Column);
  page->addItem(qr, 0, 1, true);
  page->addItem(hint, hintRows, 0, false);
  show("qr", page);
}

}  // namespace vorn
