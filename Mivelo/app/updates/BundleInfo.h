#pragma once

#include <QString>

// What this build of the application knows about itself, fixed when it is
// built: its build number and the address and public key of its own signed
// update feed (both empty unless the build sets them).
namespace BundleInfo {

// The build number as text: MIVELO_BUILD when the build sets it, else the
// version's last number.
QString buildText();
// The update feed's address (empty when the build has none).
QString updateFeedAddress();
// The feed's Ed25519 public key, base64 (empty when the build has none).
QString updatePublicKey();
// The page a build installed by the package manager opens for a new
// version (empty when the build has none).
QString releasePage();

} // namespace BundleInfo
