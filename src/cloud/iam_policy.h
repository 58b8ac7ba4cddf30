// The least-privilege IAM policy for vorn, built from the permission
// catalogue: one statement per command and tag scope, ready for
// `aws iam create-policy --policy-document`.
#pragma once

#include "base/json_writer.h"

namespace vorn {

// {"Version": "2012-10-17", "Statement": [...]}. Statement IDs are the
// command's name and the scope ("UpOwnResources"); actions that take no
// resource-level condition have a statement of their own with Resource "*".
JsonValue LeastPrivilegePolicy();

}  // namespace vorn
