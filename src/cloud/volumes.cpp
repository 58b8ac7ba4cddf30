// The volumes vorn's instances were launched with, for what their disks cost.
#include <charconv>

#include "base/quote.h"
#include "cloud/ec2_calls.h"
#include "cloud/session.h"

namespace vorn {

std::map<std::string, std::int64_t> AWS::ManagedVolumeGiB(const Context& ctx) const {
  aws::XmlDocument answer = ec2Call(*this, ctx, "DescribeVolumes",
                                    {{"Filters", {managedByFilter()}}}, "describe volumes: ");
  std::map<std::string, std::int64_t> sizes;
  for (pugi::xml_node volume : aws::xmlSelect(answer.root(), "volumeSet/item")) {
    std::string text = aws::xmlText(volume, "size");
    std::int64_t size = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (ec != std::errc() || end != text.data() + text.size() || size < 0) {
      throw errorf("describe volumes: unreadable size {}", goQuote(text));
    }
    for (pugi::xml_node attachment : aws::xmlSelect(volume, "attachmentSet/item")) {
      sizes[aws::xmlText(attachment, "instanceId")] += size;
    }
  }
  return sizes;
}

}  // namespace vorn
