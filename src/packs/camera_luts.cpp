/*
 * Exports one look as small cube files for cameras and monitors, driven by a fixed table of
 * devices. Stored ids are turned into table rows; write then bakes a 33-point cube for each row it
 * is given and names the file from the look and the row's code. It keeps the files with their rows
 * as it goes, so the how-to text lists what was really written. Calls share nothing but the two
 * constant tables, built on first use.
 */
#include "packs/camera_luts.h"

#include <algorithm>
#include <system_error>

#include <QString>

#include "looks/cube_file.h"
#include "packs/video_lut.h"
#include "platform/error.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace k58 {

const std::vector<CameraLUTTarget>& CameraLUTTarget::all() {
    // Built on the first call and then kept, so callers may hold on to the reference. The ids are
    // matched against a stored choice and the codes end the file names, so both must stay unique:
    // two rows with one code would give the same file name in one export.
    static const std::vector<CameraLUTTarget> table{
        {"sony", "Sony \u2014 S-Log3 / S-Gamut3.Cine", LogProfile::slog3, "SL3",
         "Sony bodies that take user LUTs (FX3, FX30, A7S III, A7 IV, ZV-E1 and others): copy the file to the memory "
         "card, then import it from the camera's LUT menu and turn on the LUT for monitoring."},
        {"panasonic", "Panasonic \u2014 V-Log / V-Gamut", LogProfile::vlog, "VLG",
         "Panasonic V-Log bodies that read .cube (S5 II, GH6, GH7 and others): copy it to the card and load it as the "
         "monitoring LUT (View Assist)."},
        {"canon", "Canon \u2014 Canon Log 3 / Cinema Gamut", LogProfile::canonLog3, "CL3",
         "Canon bodies that take custom LUTs: copy it to the card and register it as a monitoring LUT in the camera's "
         "menu."},
        {"fuji", "Fujifilm \u2014 F-Log / F-Gamut", LogProfile::fLog, "FLG",
         "Fujifilm bodies that take user LUTs: copy it to the card and import it for F-Log View Assist."},
        {"fuji2", "Fujifilm \u2014 F-Log2 / F-Gamut", LogProfile::fLog2, "FL2",
         "Fujifilm bodies with F-Log2: as above, choosing the F-Log2 LUT slot."},
        {"nikon", "Nikon \u2014 N-Log", LogProfile::nLog, "NLG",
         "Nikon bodies that take user LUTs: copy it to the card and load it for N-Log View Assist."},
        {"iphone", "iPhone \u2014 Apple Log (Blackmagic Camera app)", LogProfile::appleLog, "ALG",
         "Blackmagic Camera on iPhone, recording Apple Log: open the .cube from Files and import it into the app's "
         "LUTs, then turn on the display LUT."},
        {"monitor709", "Monitors and recorders \u2014 Rec.709 signal", LogProfile::none, "709",
         "Atomos, SmallHD, Portkeys and other monitors fed a normal (Rec.709) signal: copy it to the monitor's card or "
         "drive and load it as a monitoring LUT. For a log signal, use the camera's own file."},
    };
    return table;
}

namespace CameraLUTs {

const std::vector<std::string>& defaultTargets() {
    static const std::vector<std::string> ids{"sony", "monitor709"};
    return ids;
}

std::vector<CameraLUTTarget> targets(const std::vector<std::string>& ids) {
    std::vector<CameraLUTTarget> out;
    // Walks the table and not the ids, so a repeated id still gives one target: "monitor709",
    // "sony", "sony" comes out as sony, then monitor709.
    for (const CameraLUTTarget& t : CameraLUTTarget::all())
        if (std::find(ids.begin(), ids.end(), t.id) != ids.end()) out.push_back(t);
    return out;
}

std::string fileName(const std::string& look, const std::string& code) {
    // Upper-cased as a whole text first: "ß" becomes "SS", and "é" stays outside ASCII.
    std::string base;
    for (QChar c : QString::fromStdString(look).toUpper()) {
        // Counts the characters kept, not those read: "Été 2024 gold" becomes "T2024GOL", and with
        // the code SL3 the file is "T2024GOL_SL3.cube". Looks that share their first eight kept
        // characters get the same name.
        if (base.size() == 8) break;
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) base += char(u);
    }
    if (base.empty()) base = "K58LOOK";
    return base + "_" + code + ".cube";
}

std::string folderName(const std::string& look) {
    std::string s = look;
    // A slash left in would split the name into two folders once it is joined to a path.
    std::replace(s.begin(), s.end(), '/', '-');
    std::replace(s.begin(), s.end(), ':', '-');
    return s + " \u2013 camera LUTs";
}

std::string howToText(const std::string& look, const std::vector<std::pair<std::string, CameraLUTTarget>>& written) {
    std::string t = look + ": preview LUTs for cameras and monitors, made with K-58.\n";
    t += "They show the look while you shoot; record log as usual and grade it afterwards (the same look is in K-58, "
         "and as video LUTs).\n";
    t += "Where a camera keeps LUTs and what it calls the menu differs by model: check its manual if the file isn't "
         "found.\n";
    t += "\n";
    for (const auto& [file, target] : written) {
        t += file + " \u2014 " + target.name + "\n";
        t += "  " + target.howTo + "\n";
        t += "\n";
    }
    return t;
}

std::vector<fs::path> write(const EditSettings& settings, const Look* look, const std::string& name,
                            const std::vector<CameraLUTTarget>& targets, const Engine& engine, const fs::path& folder,
                            std::stop_token stop) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // An existing folder is no error for create_directories, so an earlier export's folder is used
    // again.
    if (ec || !fs::is_directory(folder, ec))
        throw QuillfernError("Couldn't make the folder " + folder.filename().string() + ".");
    std::vector<fs::path> files;
    std::vector<std::pair<std::string, CameraLUTTarget>> written;
    for (const CameraLUTTarget& target : targets) {
        if (stop.stop_requested()) return files;
        const std::vector<float> cube = VideoLUT::bake(settings, look, target.input, engine, 33, stop);
        // An empty cube ends the run as a stop does: the files so far are returned without the
        // how-to.
        if (cube.empty()) return files;
        const fs::path file = folder / fileName(name, target.code);
        LookLibrary::writeCube(cube, 33, name + " " + target.code, file);
        files.push_back(file);
        written.emplace_back(file.filename().string(), target);
    }
    const fs::path howTo = folder / "How to load.txt";
    writeFileAtomically(howTo, howToText(name, written));
    files.push_back(howTo);
    return files;
}

std::string savedMessage(std::size_t files) {
    // The how-to is one of the files, so 3 files read "Saved 2 camera LUTs" and 2 read "Saved 1
    // camera LUT". Zero is handled apart because the size is unsigned and 0 - 1 would wrap to a
    // huge number.
    const std::size_t cubes = files > 0 ? files - 1 : 0;
    return "Saved " + std::to_string(cubes) + " camera LUT" + (cubes == 1 ? "" : "s");
}

}  // namespace CameraLUTs
}  // namespace k58
