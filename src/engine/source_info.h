#pragma once
// The facts of a photo gathered before it is decoded: raw or not, as-shot white balance,
// upright size, a camera summary, lens and focal length, and the seed of its grain.
#include <string>

#include <QUrl>

#include "edit/sub_records.h"

namespace k58 {

class Metadata;

struct SourceInfo {
    QUrl url;  // the file, without a virtual copy's fragment
    bool isRAW = false;
    double asShotKelvin = 5500;
    double asShotTint = 0;
    Size pixelSize;  // upright; 0 × 0 when the file gives none
    std::string camera;
    double seed = 0;  // a whole number 0…8191
    bool isVideo = false;
    bool isHDR = false;
    int frame = 0;
    double fps = 0;
    double duration = 0;
    std::string model;
    std::string lens;
    double focal = 0;

    // Never fails: an unreadable file gives the defaults with isRAW from its name and the
    // seed from its name.
    static SourceInfo read(const QUrl& url);
    // "MODEL · LENS · 35 mm · ƒ/2.8 · 1/250 s · ISO 200", parts that are missing left out.
    static std::string cameraLine(const Metadata& metadata);
    // The grain seed of a file name: the low 13 bits of its 64-bit FNV-1a hash.
    static double seedOf(const std::string& fileName);
    // The facts at a time into a clip; a photo's are unchanged.
    SourceInfo at(double time) const;
    // The seed of the clip itself, which at() moves on frame by frame (a photo's own seed).
    double clipSeed() const;
};

}  // namespace k58
