// Every link of a server whole: the sheet cuts them at the window's edge.
// Each is wrapped at the window's exact width with nothing else on its
// rows, so that selecting those rows copies the link and nothing more.
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "artifacts/links.h"
#include "ui/literal.h"
#include "ui/tk/flex.h"
#include "ui/ui.h"

namespace vorn {

namespace {

std::string wholeLinksText(const ClientParams& params) {
  std::vector<std::pair<const char*, std::string>> links{
      {"PHONE (VLESS + REALITY)", phoneLink(params)},
      {"LAPTOP (VLESS + REALITY)", laptopLink(params)},
      {"HYSTERIA2", hysteria2Link(params)}};
  if (params.hasXHTTP()) links.emplace_back("XHTTP (VLESS + REALITY)", xhttpLink(params));
  std::string text;
  for (const auto& [label, link] : links) {
    if (!text.empty()) text += "\n";
    text += fmt::format("[darkgray]{}:[-]\n{}\n", label, literalText(link));
  }
  return text;
}

}  // namespace

// A page of its own, without the banner or a border: no decoration may
// share a row with a link. The mouse is left to the terminal here, so that
// a drag selects.
void ui::showWholeLinks(const ClientParams& params) {
  WidgetPtr result = pages->page("result");
  auto links = std::make_shared<tk::TextView>();
  links->setDynamicColors(true).setScrollable(true).setWrap(true);
  links->setText(wholeLinksText(params));
  links->setDoneFunc([this, result](tk::Key::Code code) {
    if (code != tk::Key::Esc && code != tk::Key::Enter) return;
    app->enableMouse(mouse);
    show("result", result);
  });
  auto hint = std::make_shared<tk::TextView>();
  hint->setDynamicColors(true);
  hint->setText("[darkgray] Select a link's rows to copy it  |  Esc goes back to the sheet");
  auto page = std::make_shared<tk::Flex>(tk::Flex::Column);
  page->addItem(links, 0, 1, true);
  page->addItem(hint, 1, 0, false);
  app->enableMouse(false);
  show("links", page);
}

}  // namespace vorn
