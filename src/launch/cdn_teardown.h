// The CDN route's part of a teardown. CloudFront deletes only a distribution
// that is disabled and whose disable has deployed, which takes minutes: the
// disable goes first, the delete last, so that the rest of the teardown
// runs while CloudFront deploys.
#pragma once

#include <chrono>
#include <string>

#include "artifacts/state.h"
#include "base/context.h"
#include "cloud/distribution.h"
#include "launch/progress.h"

namespace vorn {

// Disables the distribution of `record`'s CDN route and returns its ID: the
// recorded one, else the one CloudFront shows tagged with the deployment (a
// launch cut short before it saved the ID), which is then saved in the
// record so that a later run goes straight to it. "" when there is none, or
// it is already gone. Throws when CloudFront fails or refuses (a
// distribution not tagged as the deployment's).
std::string disableDistribution(const Context& ctx, const Distributions& distributions,
                                Deployment& record, const Progress& progress);

// Waits up to `timeout` for the disabled distribution `id` to be deployed,
// then deletes it. Returns whether it is gone; when it is not, the progress
// says why. Throws when CloudFront fails or refuses.
bool deleteDisabledDistribution(const Context& ctx, const Distributions& distributions,
                                const std::string& id, const std::string& deploymentID,
                                std::chrono::nanoseconds timeout, const Progress& progress);

}  // namespace vorn
