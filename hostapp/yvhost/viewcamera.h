#pragma once
// Where `render` puts the camera. --camera takes a preset or an eye and a target:
//
//   overview               from above a corner of the points' bounding box, all of it in view
//   top                    straight down onto the bounding box, +y up in the image
//   scanner                at the first scan's scanner position, level, along its x axis
//   EX,EY,EZ:TX,TY,TZ      from the eye point towards the target, +z up
//   EX,EY,EZ:TX,TY,TZ:UX,UY,UZ   the same with another up direction
//
// Points are global coordinates in metres. The presets need the scans' bounding box and
// scanner positions; the field of view is the viewer's (60 degrees across).
#include <optional>
#include <string>
#include <vector>

#include "names.h"
#include "scans.h"
#include "yvvaluetypes.h"

namespace yvhost {

struct CameraChoice {
  enum class Kind { Overview, Top, Scanner, Eye };
  Kind kind = Kind::Overview;
  Vec3d<double> eye, target, up{0, 0, 1};
};

// The camera the --camera text names, or none with why (a sentence without the option's name).
std::optional<CameraChoice> parseCamera(const std::string& text, std::string* why);

struct CameraAim {
  Vec3d<double> eye;
  Vec3d<double> direction;  // unit length
  Vec3d<double> up;
};

// What the presets look at: the points' bounding box and the scans' registrations (their
// translation is the scanner's position), in global coordinates.
struct SceneExtent {
  Box box;
  std::vector<Mat4d<double>> scanners;
};

// The camera for a view of that aspect ratio (width / height) and horizontal field of
// view; nothing for the scanner preset without a scan.
std::optional<CameraAim> aimCamera(const CameraChoice& choice, const SceneExtent& scene, double aspect,
                                   double fieldOfViewDegrees);

}  // namespace yvhost
