#pragma once
#include <array>
#include <filesystem>

namespace k58::test {

// The developed linear colour of the self-test's indoor scene at (u, v), fractions of the
// width and height from the top left: white walls, a wooden floor, a person in the middle,
// a grey card with a slight warm cast and a small chart on the wall; no sky anywhere.
// `variant` 1 gives a second room with other colours, 2 a third lit from the right.
std::array<double, 3> roomScene(double u, double v, int variant = 0);

// The folder the self-test opens: "1-room.jpg" and "3-kitchen.jpg" (sRGB JPEGs of the two
// rooms) and "2-room.dng" (the first room as a camera raw whose camera is an "ILCE-7M3",
// the one photo a search for "ILCE" finds), their person with a real portrait's head. Small,
// so a whole run stays quick.
void makeSelfTestFolder(const std::filesystem::path& folder);

// The reference photo the self-test is given beside the folder (--reference): the third room,
// an sRGB JPEG of a scene none of the folder's photos shows, so matching, consistency, shared
// projects and finding similar photos work on a photo of their own.
void writeSelfTestReference(const std::filesystem::path& file);

}  // namespace k58::test
