// How well the face prints tell people apart, on real photos given in a list and on copies of
// them cropped, scaled, turned and relit. Not a test: photos of real people are not shipped.
//
//   k58_face_measure LIST [--sheet DIR]
//
// LIST has one photo a line: "person path [x y]", the face nearest (x, y) (fractions of the
// photo) taken when the photo holds several, else the largest. Every print model present is
// measured: each photo and each copy is searched for faces again, printed, and every pair of
// prints counted as the same person or two people. Printed: the distances, and at the grouping
// threshold how many same-person pairs group and how many two-people pairs stay apart.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "library/face_groups.h"
#include "library/search_index.h"
#include "platform/vision.h"

using namespace k58;

namespace {

// Turns 8-bit BGR, the order OpenCV loads, into the linear-light RGBA floats the vision calls are
// given. The sRGB curve is undone per channel: byte 128 is 0.502 encoded and about 0.216 linear.
Image linear(const cv::Mat& bgr) {
    // Built on the first call and kept, so the power is worked out 256 times in all rather than
    // for each channel of each pixel.
    static const std::array<float, 256> curve = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[std::size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    std::vector<float> px(std::size_t(bgr.cols) * std::size_t(bgr.rows) * 4);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            const cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            float* d = &px[(std::size_t(y) * std::size_t(bgr.cols) + std::size_t(x)) * 4];
            d[0] = curve[p[2]], d[1] = curve[p[1]], d[2] = curve[p[0]], d[3] = 1;
        }
    return Image::fromPixels({bgr.cols, bgr.rows}, std::move(px));
}

// One altered version of a photo. The map tells where the known face should lie in it, so that the
// same person is picked again when the copy holds several faces.
struct Copy {
    std::string name;
    cv::Mat image;
    cv::Matx23d map;  // original pixels → copy pixels
};

// Works on the encoded bytes, not on linear light: gamma first, then gain and tint. For "darker",
// byte 128 gives 0.502^1.3 × 0.55 ≈ 0.224, so 57. Results past 255 are clamped by saturate_cast,
// so highlights clip in "brighter" as in an overexposed photo.
cv::Mat relit(const cv::Mat& in, double gain, double gamma, cv::Scalar tint) {
    cv::Mat out(in.size(), in.type());
    for (int y = 0; y < in.rows; ++y)
        for (int x = 0; x < in.cols; ++x)
            for (int c = 0; c < 3; ++c) {
                const double v = std::pow(in.at<cv::Vec3b>(y, x)[c] / 255.0, gamma) * gain * tint[c];
                out.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(v * 255);
            }
    return out;
}

// The copies of a photo whose face is centred at `c` with width `w` (pixels).
std::vector<Copy> copiesOf(const cv::Mat& photo, cv::Point2d c, double w) {
    std::vector<Copy> out;
    const cv::Matx23d same(1, 0, 0, 0, 1, 0);
    // Shares its pixels with the photo, as a cv::Mat copy is only a new header; do not write into
    // it. The name "as is" is also what main looks for when it cuts the sheet.
    out.push_back({"as is", photo, same});
    // A tight crop around the face (its own framing).
    {
        // The square sits slightly low on the face centre: a face 100 pixels wide gives a side of
        // 220, with 99 pixels above the centre and 121 below.
        const double side = w * 2.2;
        cv::Rect r(int(c.x - side / 2), int(c.y - side * 0.45), int(side), int(side));
        // Clipping comes before the map is made, because the map subtracts the corner actually
        // used. A crop starting at x = -30 is cut to start at 0, and its shift is then 0 too.
        r &= cv::Rect(0, 0, photo.cols, photo.rows);
        out.push_back({"cropped", photo(r).clone(), cv::Matx23d(1, 0, -r.x, 0, 1, -r.y)});
    }
    for (double s : {0.5, 0.3}) {
        cv::Mat small;
        cv::resize(photo, small, cv::Size(), s, s, cv::INTER_AREA);
        out.push_back({"scaled " + std::to_string(int(s * 100)) + "%", small, cv::Matx23d(s, 0, 0, 0, s, 0)});
    }
    for (double a : {-15.0, 12.0}) {
        // Turning about the face centre leaves that point where it was, so the face stays in the
        // frame. warpAffine takes this matrix as source to destination, which lets the same matrix
        // serve as the copy's map.
        const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(c), a, 1.0);
        cv::Mat turned;
        cv::warpAffine(photo, turned, m, photo.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
        out.push_back({"turned " + std::to_string(int(a)), turned, cv::Matx23d(m)});
    }
    out.push_back({"darker", relit(photo, 0.55, 1.3, {1, 1, 1}), same});
    out.push_back({"brighter", relit(photo, 1.25, 0.8, {1, 1, 1}), same});
    out.push_back({"warm light", relit(photo, 1.0, 1.0, {0.75, 0.95, 1.15}), same});  // BGR
    {
        cv::Mat flipped;
        cv::flip(photo, flipped, 1);
        // Pixel columns run from 0 to cols - 1, so x goes to cols - 1 - x: in a photo 1000 wide,
        // 300 becomes 699.
        out.push_back({"mirrored", flipped, cv::Matx23d(-1, 0, photo.cols - 1.0, 0, 1, 0)});
    }
    return out;
}

// Person decides whether a pair counts as the same or as two people; photo tells copies of one
// picture from separate pictures.
struct Print {
    std::string person, photo, copy;
    std::vector<float> values;
};

// Takes the point in pixels and the boxes in fractions of a W by H image. Gives the index of the
// face whose centre is nearest, or nothing when no face is near enough for its own size.
std::optional<std::size_t> nearestFace(const std::vector<vision::Face>& faces, cv::Point2d at, int W, int H) {
    std::optional<std::size_t> best;
    double bestD = 1e30;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto& b = faces[i].box;
        const double cx = (b.x + b.width / 2) * W, cy = (b.y + b.height / 2) * H;
        const double d = std::hypot(cx - at.x, cy - at.y);
        // The reach is the box's longer side, so a detection elsewhere in the photo is not taken
        // for the lost face. A 40-pixel face 60 pixels away is refused, while a 200-pixel face 150
        // pixels away is accepted.
        if (d < bestD && d < std::max(b.width * W, b.height * H)) best = i, bestD = d;
    }
    return best;
}

// Takes its own copy, since sorting must not disturb the caller's list. An empty list gives NAN,
// which prints as such instead of as a distance.
double quantile(std::vector<float> v, double q) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Nearest rank, without interpolation: for 5 values and q = 0.95, 3.8 + 0.5 is cut to index 4,
    // the largest. q = 0 gives the smallest value and q = 1 the largest.
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: k58_face_measure LIST [--sheet DIR]\n");
        return 2;
    }
    std::string sheet;
    std::vector<float> thresholds;  // grouping as if the threshold were each of these (none: as built)
    // Stops one short of the end so that a flag always has a value after it. Flags it does not
    // know are passed over silently.
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--sheet") sheet = argv[i + 1];
        if (std::string(argv[i]) == "--thresholds") {
            std::istringstream list(argv[i + 1]);
            for (std::string v; std::getline(list, v, ',');) thresholds.push_back(std::stof(v));
        }
    }
    struct Entry {
        std::string person, path;
        std::optional<cv::Point2d> at;
    };
    std::vector<Entry> list;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Entry e;
        // Fields are split at white space, so neither the person nor the path may contain a space.
        s >> e.person >> e.path;
        double x, y;
        // Both numbers must be read for a position to count; with none or only one, the entry is
        // treated as having no position.
        if (s >> x >> y) e.at = cv::Point2d(x, y);
        list.push_back(e);
    }
    // Returns before any print model is looked up, so scanning needs only the face finder. It is
    // recognised only directly after LIST, with the directory following.
    if (argc > 3 && std::string(argv[2]) == "--scan") {
        // Only the faces of each photo, cut out into DIR as "<line>_<face>.png".
        int line = 0;
        for (const auto& e : list) {
            // Counts entries kept from LIST, so blank and # lines do not add to it. It rises
            // before the photo is read, so an unreadable photo does not shift the numbers after
            // it.
            ++line;
            const cv::Mat photo = cv::imread(e.path, cv::IMREAD_COLOR);
            if (photo.empty()) continue;
            const auto faces = vision::findFaces(linear(photo));
            if (!faces) continue;
            for (std::size_t i = 0; i < faces->size(); ++i) {
                const auto& fb = (*faces)[i].box;
                cv::Rect r(int(fb.x * photo.cols), int(fb.y * photo.rows), int(fb.width * photo.cols), int(fb.height * photo.rows));
                r &= cv::Rect(0, 0, photo.cols, photo.rows);
                // Also drops a box lying wholly outside the photo, whose clipped width is 0 and
                // which resize could not take.
                if (r.width < 24) continue;
                cv::Mat face;
                cv::resize(photo(r), face, cv::Size(64, 64));
                cv::imwrite(std::string(argv[3]) + "/" + std::to_string(line) + "_" + std::to_string(i) + ".png", face);
                // The centre is printed in fractions of the photo, the form LIST takes for x and
                // y, so it can be copied there to choose this face.
                std::printf("%d_%zu %s %.3f %.3f\n", line, i, e.path.c_str(), fb.x + fb.width / 2, fb.y + fb.height / 2);
            }
        }
        return 0;
    }
    std::vector<vision::Model> models;
    for (auto m : {vision::Model::faceEmbedding, vision::Model::faceRecognition})
        if (vision::modelAvailable(m)) models.push_back(m);
    std::map<vision::Model, std::vector<Print>> prints;
    int missed = 0, copiesTried = 0;
    for (const auto& e : list) {
        const cv::Mat photo = cv::imread(e.path, cv::IMREAD_COLOR);
        // An unreadable photo ends the whole run, whereas one without a face is only reported and
        // skipped.
        if (photo.empty()) {
            std::fprintf(stderr, "cannot read %s\n", e.path.c_str());
            return 1;
        }
        const auto faces = vision::findFaces(linear(photo));
        if (!faces || faces->empty()) {
            std::fprintf(stderr, "no face in %s\n", e.path.c_str());
            continue;
        }
        // Without a position the first face is used, so taking the largest rests on the order
        // findFaces returns.
        std::size_t pick = 0;
        if (e.at) {
            const auto n = nearestFace(*faces, {e.at->x * photo.cols, e.at->y * photo.rows}, photo.cols, photo.rows);
            if (!n) {
                std::fprintf(stderr, "no face at %.2f %.2f in %s\n", e.at->x, e.at->y, e.path.c_str());
                continue;
            }
            pick = *n;
        }
        const auto& b = (*faces)[pick].box;
        const cv::Point2d centre((b.x + b.width / 2) * photo.cols, (b.y + b.height / 2) * photo.rows);
        for (const Copy& c : copiesOf(photo, centre, b.width * photo.cols)) {
            ++copiesTried;
            // The face is searched for anew rather than carried over by the map, so the distances
            // include the shifts in detection that cropping, turning or light bring about.
            const Image image = linear(c.image);
            const auto found = vision::findFaces(image);
            // Where the original centre should fall in this copy: at 50% scale, (400, 300) becomes
            // (200, 150).
            const cv::Point2d at(c.map(0, 0) * centre.x + c.map(0, 1) * centre.y + c.map(0, 2),
                                 c.map(1, 0) * centre.x + c.map(1, 1) * centre.y + c.map(1, 2));
            const auto n = found ? nearestFace(*found, at, c.image.cols, c.image.rows) : std::nullopt;
            if (!n) {
                // Counted once a copy, whatever the number of models. A face that is found but
                // yields no print is not counted here; that model simply has fewer prints.
                ++missed;
                std::fprintf(stderr, "face not found again: %s, %s\n", e.path.c_str(), c.name.c_str());
                continue;
            }
            if (!sheet.empty() && c.name == "as is") {
                const auto& fb = (*found)[*n].box;
                cv::Rect r(int(fb.x * c.image.cols), int(fb.y * c.image.rows), int(fb.width * c.image.cols),
                           int(fb.height * c.image.rows));
                r &= cv::Rect(0, 0, c.image.cols, c.image.rows);
                cv::Mat face;
                cv::resize(c.image(r), face, cv::Size(96, 96));
                // The number is the count of the first model's prints so far, read before this
                // face's own print is added below.
                cv::imwrite(sheet + "/" + e.person + "_" + std::to_string(prints[models.front()].size()) + ".png", face);
            }
            // All models print the same detected face, so differences between their results come
            // from the prints and not from the search.
            for (auto m : models)
                if (auto p = vision::facePrint(image, (*found)[*n], m))
                    prints[m].push_back({e.person, e.path, c.name, std::move(*p)});
        }
    }
    std::printf("photos %zu, copies tried %d, faces not found again %d\n", list.size(), copiesTried, missed);
    for (auto m : models) {
        const auto& ps = prints[m];
        const PrintKind kind = m == vision::Model::faceRecognition ? PrintKind::faceRecognition : PrintKind::faceNetwork;
        const float scale = FaceGroups::scaleOf(kind);
        std::vector<float> same, sameOther, other;
        // Starting at i + 1 takes each pair once and never a print with itself: the ten copies of
        // one photo, all printed, give 45 pairs.
        for (std::size_t i = 0; i < ps.size(); ++i)
            for (std::size_t j = i + 1; j < ps.size(); ++j) {
                // Both prints come from the same model, which the unwrapped result counts on.
                const float d = *printDistance(ps[i].values, ps[j].values);
                if (ps[i].person != ps[j].person) other.push_back(d);
                else {
                    same.push_back(d);
                    // A subset of the same-person pairs, kept apart because copies of one picture
                    // share pose and expression and would flatter the result.
                    if (ps[i].photo != ps[j].photo) sameOther.push_back(d);
                }
            }
        // Brings the grouping limit into this model's raw distances, the unit of all the figures
        // printed here. A limit of 0.8 with a scale of 2, say, would be 0.4.
        const float t = FaceGroups::joinBelow / scale;
        auto below = [&](const std::vector<float>& v) {
            return v.empty() ? NAN : 100.0 * double(std::count_if(v.begin(), v.end(), [&](float d) { return d < t; })) / double(v.size());
        };
        std::printf("\n%s: %zu prints\n", vision::modelFileName(m).c_str(), ps.size());
        std::printf("  same person, any copy:    %6zu pairs, distance median %.3f, 95%% below %.3f, largest %.3f\n",
                    same.size(), quantile(same, 0.5), quantile(same, 0.95), quantile(same, 1));
        std::printf("  same person, other photo: %6zu pairs, distance median %.3f, 95%% below %.3f, largest %.3f\n",
                    sameOther.size(), quantile(sameOther, 0.5), quantile(sameOther, 0.95), quantile(sameOther, 1));
        std::printf("  two people:               %6zu pairs, distance median %.3f, 5%% below %.3f, smallest %.3f\n",
                    other.size(), quantile(other, 0.5), quantile(other, 0.05), quantile(other, 0));
        std::printf("  at the grouping threshold %.3f: same person together %.1f%% (other photo %.1f%%), two people apart %.1f%%\n",
                    t, below(same), below(sameOther), 100 - below(other));
        // The threshold that would make the fewest mistakes on these pairs, both kinds weighed alike.
        float bestT = 0;
        double bestScore = -1;
        // Each kind is divided by its own count, so the far more numerous two-people pairs do not
        // drown the others. max(1, …) avoids dividing by zero, leaving an empty kind at 0. The
        // strict comparison below keeps the lowest of equally good thresholds.
        for (float c = 0.2f; c < 1.6f; c += 0.01f) {
            const double a = std::count_if(same.begin(), same.end(), [&](float d) { return d < c; }) / double(std::max<std::size_t>(1, same.size()));
            const double r = std::count_if(other.begin(), other.end(), [&](float d) { return d >= c; }) / double(std::max<std::size_t>(1, other.size()));
            if (a + r > bestScore) bestScore = a + r, bestT = c;
        }
        // The score is the sum of two shares and at most 2, so 50 times it is their mean in
        // percent: 0.90 and 0.98 give 94%.
        std::printf("  fewest mistakes at %.2f: %.1f%% of both kinds right on average\n", bestT, 50 * bestScore);
        for (float c : {0.30f, 0.33f, 0.35f, 0.37f, 0.40f, 0.43f, 0.45f, 0.50f}) {
            const double a = std::count_if(same.begin(), same.end(), [&](float d) { return d < c; }) / double(std::max<std::size_t>(1, same.size()));
            const double r = std::count_if(other.begin(), other.end(), [&](float d) { return d >= c; }) / double(std::max<std::size_t>(1, other.size()));
            std::printf("    at %.2f: same person together %.1f%%, two people apart %.2f%%\n", c, 100 * a, 100 * r);
        }
        // The groups these faces make.
        for (const float threshold : thresholds.empty() ? std::vector<float>{0} : thresholds) {
        std::unordered_map<std::string, SearchEntry> entries;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            SearchEntry e;
            // Distances grow with the numbers: scaled, they meet the built threshold as they
            // would meet `threshold`.
            std::vector<float> v = ps[i].values;
            // With t = 0.4 and a threshold of 0.5 the factor is 0.8: a pair 0.45 apart becomes
            // 0.36 and joins, as 0.45 is below 0.5. A threshold of 0 means as built and leaves the
            // print alone.
            if (threshold > 0)
                for (float& x : v) x *= t / threshold;
            e.faces.push_back({{0, 0, 0.2, 0.2}, encodePrint(v, kind), std::nullopt});
            // Starting at 100000 keeps the number six digits long, so the index can be read back
            // from the key: print 42 is "/100042.jpg", and substr(1, 6) less 100000 is 42. This
            // holds for up to 900000 prints.
            entries["/" + std::to_string(100000 + i) + ".jpg"] = e;
        }
        const auto groups = FaceGroups::group(entries, {});
        std::size_t grouped = 0, mixed = 0, misplaced = 0;
        std::map<std::string, std::size_t> groupsOf;
        for (const auto& g : groups) {
            std::map<std::string, std::size_t> who;
            for (const auto& [key, f] : g.faces) ++who[ps[std::size_t(std::stoul(key.substr(1, 6)) - 100000)].person];
            grouped += g.faces.size();
            if (who.size() > 1) ++mixed;
            std::size_t most = 0;
            // The person with most faces in a group is taken as its owner and the rest as
            // misplaced: five faces of one and two of another add one mixed group and two
            // misplaced faces.
            for (const auto& [p, n] : who) most = std::max(most, n);
            misplaced += g.faces.size() - most;
            for (const auto& [p, n] : who) ++groupsOf[p];
        }
        std::size_t people = 0, split = 0;
        std::map<std::string, int> seen;
        // People are counted from the prints, so someone whose photos gave none is left out.
        for (const auto& p : ps) seen[p.person] = 1;
        people = seen.size();
        // Adds one for each person spread over several groups, however many those are. Faces left
        // ungrouped do not count as a split; they appear in the last figure, prints less grouped
        // faces.
        for (const auto& [p, n] : groupsOf) split += n > 1;
        std::printf("  grouped at %.2f: %zu groups of %zu faces (%zu people), %zu groups mixing people (%zu faces among another's), "
                    "%zu people in more than one group, %zu faces alone\n",
                    threshold > 0 ? threshold : t, groups.size(), grouped, people, mixed, misplaced, split, ps.size() - grouped);
        }
    }
    return 0;
}
