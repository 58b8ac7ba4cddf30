// The CDN route's two addresses as QR codes, each with its text whole
// beneath: the subscription URL that the Xray-based apps follow, and the
// link that imports the sing-box remote profile. The subscription's code
// and URL fill an 80 x 24 window; the import link's code fits one alone.
#include "artifacts/cdn_clients.h"
#include "artifacts/state.h"
#include "ui/qr_view.h"
#include "ui/ui.h"

namespace vorn {

namespace {

// The key on each page that shows the other one.
constexpr char32_t importKey = U'i';
constexpr char32_t subscriptionKey = U's';

// Beside the code, each line short enough for the wider code at 80 columns.
const std::vector<std::string> subscriptionAside{
    "SUBSCRIPTION URL",   "",
    "Add it in v2rayN,",  "v2rayNG, Streisand,",
    "Shadowrocket or",    "Hiddify: it keeps",
    "the links current.", "",
    "i  sing-box link",   "Esc goes back",
};
const std::vector<std::string> importAside{
    "SING-BOX IMPORT LINK", "", "Scan it in sing-box:", "it follows the",
    "remote profile.",      "", "s  subscription URL",  "Esc goes back",
};

}  // namespace

void ui::showCdnCode(const Deployment& d, CdnCode code, std::function<void()> back) {
  bool importLink = code == CdnCode::importLink;
  // The mouse is left to the terminal here, so that a drag selects the text.
  auto leave = [this, back] {
    app->enableMouse(mouse);
    back();
  };
  std::shared_ptr<QRView> view;
  try {
    CdnClientLinks links = cdnClientLinks(d.Params(), d.ID);
    view =
        std::make_shared<QRView>(importLink ? links.importLink : links.subscriptionURL, 0, leave);
  } catch (const Error& e) {
    errorModal(e, leave);
    return;
  }
  view->showTextBeneath().setAside(importLink ? importAside : subscriptionAside);
  view->setUnusedKeyFunc([this, d, importLink, back](const tk::Key& key) {
    if (key.code != tk::Key::Rune || key.rune != (importLink ? subscriptionKey : importKey)) {
      return false;
    }
    showCdnCode(d, importLink ? CdnCode::subscription : CdnCode::importLink, back);
    return true;
  });
  app->enableMouse(false);
  show("cdn code", view);
}

}  // namespace vorn
