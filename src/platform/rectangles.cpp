#include "platform/rectangles.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace k58 {

namespace {

// The angle at corner b of the path a → b → c, in degrees.
double cornerAngle(const cv::Point& a, const cv::Point& b, const cv::Point& c) {
    const double ux = a.x - b.x, uy = a.y - b.y, vx = c.x - b.x, vy = c.y - b.y;
    const double n = std::hypot(ux, uy) * std::hypot(vx, vy);
    if (n <= 0) return 0;
    return std::acos(std::clamp((ux * vx + uy * vy) / n, -1.0, 1.0)) * 180 / M_PI;
}

}  // namespace

std::vector<DetectedRect> detectRectangles(const std::uint8_t* rgba, int width, int height,
                                           const RectangleLimits& limits) {
    std::vector<DetectedRect> out;
    if (!rgba || width < 8 || height < 8) return out;
    const cv::Mat colour(height, width, CV_8UC4, const_cast<std::uint8_t*>(rgba));
    cv::Mat grey, edges;
    cv::cvtColor(colour, grey, cv::COLOR_RGBA2GRAY);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    // Patch edges against a dark body are weak for the dark patches: low thresholds, then the
    // edges thickened so each outline closes.
    cv::Canny(grey, edges, 8, 24);
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    const double shorter = std::min(width, height);
    for (const auto& contour : contours) {
        const double perimeter = cv::arcLength(contour, true);
        if (perimeter < 16) continue;
        std::vector<cv::Point> quad;
        cv::approxPolyDP(contour, quad, 0.04 * perimeter, true);
        if (quad.size() != 4 || !cv::isContourConvex(quad)) continue;
        bool square = true;
        double sides[4];
        for (int k = 0; k < 4; ++k) {
            const cv::Point &a = quad[(k + 3) % 4], &b = quad[k], &c = quad[(k + 1) % 4];
            if (std::abs(cornerAngle(a, b, c) - 90) > limits.quadratureTolerance) square = false;
            sides[k] = std::hypot(double(c.x - b.x), double(c.y - b.y));
        }
        if (!square) continue;
        // Opposite sides averaged: the quadrilateral's two extents.
        const double s1 = (sides[0] + sides[2]) / 2, s2 = (sides[1] + sides[3]) / 2;
        const double aspect = std::min(s1, s2) / std::max(s1, s2);
        if (aspect < limits.minimumAspect || aspect > limits.maximumAspect) continue;
        if (std::max(s1, s2) / shorter < limits.minimumSize) continue;
        // The outline's area against its quadrilateral's: a filled, clean shape scores near 1.
        const double quadArea = std::abs(cv::contourArea(quad));
        const double confidence = quadArea > 0 ? std::min(1.0, std::abs(cv::contourArea(contour)) / quadArea) : 0;
        if (confidence < limits.minimumConfidence) continue;
        const cv::Rect box = cv::boundingRect(quad);
        out.push_back({double(box.x) / width, 1 - double(box.y + box.height) / height, double(box.width) / width,
                       double(box.height) / height, confidence});
    }
    return out;
}

}  // namespace k58
